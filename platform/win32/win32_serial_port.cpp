#include "platform/win32/win32_serial_port.h"

#include <algorithm>
#include <utility>

#include "platform/win32/win32_text.h"

namespace quillon::platform::win32 {

namespace {

// A read ends after this long without data, and the next one starts: the loop's wait never
// depends on a read that cannot end, and a steady stream still reaches the handlers this
// often.
constexpr DWORD kReadSliceMs = 50;
// Within a read, a gap this long between two bytes ends it: an answer is handed on as soon as
// the unit pauses.
constexpr DWORD kByteGapMs = 1;
// Reads that end at once, one after the other, are taken in at one pump up to this many, so
// that a flood of data cannot hold the thread.
constexpr int kReadsPerPump = 16;

BYTE to_parity(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return ODDPARITY;
        case Parity::even:
            return EVENPARITY;
        case Parity::mark:
            return MARKPARITY;
        case Parity::space:
            return SPACEPARITY;
        case Parity::none:
            break;
    }
    return NOPARITY;
}

bool refused_as_busy(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

HANDLE open_device(const std::string& device, DWORD flags) {
    return CreateFileW(to_wide(Win32SerialPort::device_path(device)).c_str(),
                       GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

std::string Win32SerialPort::device_path(const std::string& device) {
    if (device.starts_with("\\\\")) {
        return device;
    }
    return "\\\\.\\" + device;
}

Win32SerialPort::Win32SerialPort(Win32EventLoop& loop)
    : loop_(loop),
      read_done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      write_done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    loop_.add_source(*this);
}

Win32SerialPort::~Win32SerialPort() {
    close_now();
    loop_.remove_source(*this);
    CloseHandle(read_done_);
    CloseHandle(write_done_);
}

PortPresence Win32SerialPort::probe(const std::string& device) {
    if (is_open() && device == device_) {
        return PortPresence::in_use;
    }
    const HANDLE trial = open_device(device, 0);
    if (trial != INVALID_HANDLE_VALUE) {
        CloseHandle(trial);
        return PortPresence::available;
    }
    // A port held by another program refuses a second open.
    return refused_as_busy(GetLastError()) ? PortPresence::in_use : PortPresence::absent;
}

OpenResult Win32SerialPort::open(const std::string& device) {
    close_now();
    const HANDLE port = open_device(device, FILE_FLAG_OVERLAPPED);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {false, refused_as_busy(error), system_error_text(error)};
    }
    port_ = port;
    device_ = device;
    SetupComm(port_, kOutputBufferSize, kOutputBufferSize);
    apply_line_settings();
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kByteGapMs;
    timeouts.ReadTotalTimeoutConstant = kReadSliceMs;
    // No write time-out: a unit that holds CTS low holds the write, and the waits that
    // depend on it are bounded by their own counts.
    SetCommTimeouts(port_, &timeouts);
    if (!start_read()) {
        const DWORD error = GetLastError();
        close_now();
        return {false, false, system_error_text(error)};
    }
    handed_.forget();
    return {true, false, {}};
}

void Win32SerialPort::set_line_settings(const LineSettings& settings) {
    settings_ = settings;
    apply_line_settings();
}

void Win32SerialPort::apply_line_settings() {
    if (!is_open()) {
        return;  // applied at the next open
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port_, &dcb)) {
        return;
    }
    dcb.BaudRate = static_cast<DWORD>(settings_.baud);
    if (settings_.data_bits >= 5 && settings_.data_bits <= 8) {
        dcb.ByteSize = static_cast<BYTE>(settings_.data_bits);
    }
    dcb.Parity = to_parity(settings_.parity);
    dcb.fParity = settings_.parity == Parity::none ? FALSE : TRUE;
    if (settings_.stop_bits == 1 || settings_.stop_bits == 2) {
        dcb.StopBits = settings_.stop_bits == 1 ? ONESTOPBIT : TWOSTOPBITS;
    }
    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // A line error must not stall every read until someone clears it.
    dcb.fAbortOnError = FALSE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    if (SetCommState(port_, &dcb)) {
        return;
    }
    // A device without the lines may refuse hardware flow control; it has no flow to control,
    // and its CTS counts as raised anyway. A value the device does not support at all leaves
    // the port as it was.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    SetCommState(port_, &dcb);
}

bool Win32SerialPort::start_read() {
    read_ = OVERLAPPED{};
    read_.hEvent = read_done_;
    if (!ReadFile(port_, read_buffer_.data(), static_cast<DWORD>(read_buffer_.size()), nullptr,
                  &read_) &&
        GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    read_pending_ = true;
    return true;
}

// Collects the reads that have ended and starts the next one. A read that fails for any other
// reason than its time-out means the device has gone (an adapter pulled out).
void Win32SerialPort::take_in() {
    for (int reads = 0; is_open() && read_pending_ && reads < kReadsPerPump; ++reads) {
        DWORD got = 0;
        if (!GetOverlappedResult(port_, &read_, &got, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE) {
                return;
            }
            read_pending_ = false;
            if (error == ERROR_OPERATION_ABORTED) {
                DWORD errors = 0;
                ClearCommError(port_, &errors, nullptr);  // let the next read go on
            } else if (error != ERROR_TIMEOUT) {
                close_now();
                return;
            }
        }
        read_pending_ = false;
        input_.insert(input_.end(), read_buffer_.begin(),
                      read_buffer_.begin() + static_cast<std::ptrdiff_t>(got));
        if (!start_read()) {
            close_now();
            return;
        }
        if (got == 0) {
            return;  // the next read waits for data
        }
    }
}

// Collects the write that has ended and starts the next one with what was queued meanwhile.
void Win32SerialPort::hand_on_output() {
    while (is_open()) {
        if (write_pending_) {
            DWORD sent = 0;
            if (!GetOverlappedResult(port_, &write_, &sent, FALSE)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_INCOMPLETE) {
                    return;
                }
                write_pending_ = false;
                if (error != ERROR_OPERATION_ABORTED) {
                    close_now();
                    return;
                }
                writing_.clear();  // thrown away by flush_out
                continue;
            }
            write_pending_ = false;
            const std::size_t taken = std::min<std::size_t>(sent, writing_.size());
            handed_.handed_on(settings_, loop_.now_ms(), taken);
            writing_.erase(writing_.begin(), writing_.begin() + static_cast<long>(taken));
        }
        if (writing_.empty()) {
            writing_.swap(queued_);
        }
        if (writing_.empty()) {
            return;
        }
        write_ = OVERLAPPED{};
        write_.hEvent = write_done_;
        if (!WriteFile(port_, writing_.data(), static_cast<DWORD>(writing_.size()), nullptr,
                       &write_) &&
            GetLastError() != ERROR_IO_PENDING) {
            close_now();
            return;
        }
        write_pending_ = true;
    }
}

void Win32SerialPort::close_now() {
    if (!is_open()) {
        return;
    }
    // The system must be done with the buffers of the reads and writes in flight before they
    // are used again.
    CancelIoEx(port_, nullptr);
    DWORD ignored = 0;
    if (read_pending_) {
        GetOverlappedResult(port_, &read_, &ignored, TRUE);
    }
    if (write_pending_) {
        GetOverlappedResult(port_, &write_, &ignored, TRUE);
    }
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    read_pending_ = false;
    write_pending_ = false;
    writing_.clear();
    queued_.clear();
    input_.clear();
}

// First the write in flight goes to the system as the device takes it, then the system's
// output queue leaves at the line rate, which nothing tells of.
bool Win32SerialPort::wait_for_output(int max_ms) {
    if (!is_open()) {
        return false;
    }
    if (write_pending_) {
        WaitForSingleObject(write_done_, static_cast<DWORD>(std::max(max_ms, 0)));
    } else if (own_output() == 0) {
        const std::int64_t line_ms = line_time_ms(settings_, out_used());
        Sleep(static_cast<DWORD>(std::clamp<std::int64_t>(line_ms, 1, std::max(max_ms, 1))));
    }
    hand_on_output();
    return is_open();
}

bool Win32SerialPort::write(std::span<const std::uint8_t> bytes) {
    if (!is_open() || bytes.size() > out_free()) {
        return false;
    }
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    // The caller may sleep next without handling events (200 ms between a command and its
    // line end), and the command must be on its way before that.
    hand_on_output();
    return true;
}

// The room in the port's own 4096-byte buffer: what waits to be handed on and what a write
// in flight still holds, until the system has taken it.
std::size_t Win32SerialPort::out_free() const {
    return kOutputBufferSize - std::min(own_output(), kOutputBufferSize);
}

// Bytes that have not left the PC. A driver that also counts the bytes of a write in flight
// in its queue makes them count twice: a close may then wait longer than it needs to, never
// shorter, and the output is still empty only when both are.
std::size_t Win32SerialPort::out_used() const {
    if (!is_open()) {
        return 0;
    }
    return own_output() + out_used_by_system();
}

std::size_t Win32SerialPort::out_used_by_system() const {
    COMSTAT status{};
    DWORD errors = 0;
    if (!is_open() || !ClearCommError(port_, &errors, &status)) {
        return 0;
    }
    return status.cbOutQue;
}

void Win32SerialPort::flush_in() {
    if (!is_open()) {
        return;
    }
    take_in();
    if (is_open()) {
        PurgeComm(port_, PURGE_RXCLEAR);
    }
    input_.clear();
}

// Only when something is still waiting to leave, as on the other platforms.
void Win32SerialPort::flush_out() {
    if (!is_open() || out_used() == 0) {
        return;
    }
    queued_.clear();
    PurgeComm(port_, PURGE_TXABORT | PURGE_TXCLEAR);
    if (write_pending_) {
        DWORD ignored = 0;
        GetOverlappedResult(port_, &write_, &ignored, TRUE);  // aborted, or done just before
        write_pending_ = false;
    }
    writing_.clear();
}

void Win32SerialPort::process_communications() {
    if (!is_open() || input_held_) {
        return;
    }
    take_in();
    deliver_available();
}

void Win32SerialPort::add_wait_handles(std::vector<HANDLE>& handles) const {
    if (read_pending_) {
        handles.push_back(read_done_);
    }
    if (write_pending_) {
        handles.push_back(write_done_);
    }
}

void Win32SerialPort::dispatch() {
    take_in();
    hand_on_output();
    deliver_available();
}

void Win32SerialPort::deliver_available() {
    while (is_open() && !input_held_ && !input_.empty()) {
        const std::vector<std::uint8_t> block(input_.begin(), input_.end());
        input_.clear();
        handlers_.deliver(block);
    }
}

bool Win32SerialPort::cts() const {
    return modem_line_raised(MS_CTS_ON);
}

bool Win32SerialPort::dcd() const {
    return modem_line_raised(MS_RLSD_ON);
}

bool Win32SerialPort::modem_line_raised(DWORD line) const {
    if (!is_open()) {
        return false;
    }
    DWORD lines = 0;
    if (!GetCommModemStatus(port_, &lines)) {
        // A device without modem-status lines (a pseudo-terminal under Wine, some virtual
        // ports) fails the query: it counts as holding its lines raised.
        return true;
    }
    return (lines & line) != 0;
}

SerialPort::HandlerId Win32SerialPort::add_data_handler(DataHandler handler) {
    return handlers_.add(std::move(handler));
}

void Win32SerialPort::remove_data_handler(HandlerId id) {
    handlers_.remove(id);
}

void Win32SerialPort::hold_input(bool held) {
    input_held_ = held;
    if (!input_held_ && !input_.empty()) {
        Win32EventLoop::wake();  // what is left reaches the handlers at the next pump
    }
}

// What the reads that have ended brought in, taken in once all that was there is read.
std::size_t Win32SerialPort::read_input(std::span<std::uint8_t> into) {
    if (input_.empty()) {
        take_in();
    }
    const std::size_t count = std::min(into.size(), input_.size());
    std::copy_n(input_.begin(), count, into.begin());
    input_.erase(input_.begin(), input_.begin() + static_cast<long>(count));
    return count;
}

}  // namespace quillon::platform::win32
