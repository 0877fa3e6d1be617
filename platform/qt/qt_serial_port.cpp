#include "platform/qt/qt_serial_port.h"

#include <QByteArray>
#include <QSerialPort>
#include <QThread>
#include <algorithm>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif

namespace quillon::platform::qt {

namespace {

std::optional<QSerialPort::DataBits> to_qt_data_bits(int bits) {
    switch (bits) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        case 8:
            return QSerialPort::Data8;
        default:
            return std::nullopt;
    }
}

QSerialPort::Parity to_qt_parity(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return QSerialPort::OddParity;
        case Parity::even:
            return QSerialPort::EvenParity;
        case Parity::mark:
            return QSerialPort::MarkParity;
        case Parity::space:
            return QSerialPort::SpaceParity;
        case Parity::none:
            break;
    }
    return QSerialPort::NoParity;
}

std::optional<QSerialPort::StopBits> to_qt_stop_bits(int bits) {
    switch (bits) {
        case 1:
            return QSerialPort::OneStop;
        case 2:
            return QSerialPort::TwoStop;
        default:
            return std::nullopt;
    }
}

// Whether an error means the device has gone: hung up (a pseudo-terminal whose master
// closed, an adapter pulled out), after which a read fails over and over as a plain read
// error, or no longer valid. Qt reports a device that only cannot take more bytes now
// (EAGAIN: its output queue is full, or held stopped) as a resource error too; that device
// is still there, and its bytes go when it has room.
bool device_gone(const QSerialPort& port, int error) {
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
        return false;
    }
#ifdef Q_OS_UNIX
    pollfd watched{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return error == QSerialPort::ResourceError;
#endif
}

std::span<const std::uint8_t> as_bytes(const QByteArray& block) {
    return {reinterpret_cast<const std::uint8_t*>(block.constData()),
            static_cast<std::size_t>(block.size())};
}

}  // namespace

QtSerialPort::QtSerialPort() : port_(std::make_unique<QSerialPort>()) {
    QObject::connect(port_.get(), &QSerialPort::readyRead, [this] { deliver_available(); });
    QObject::connect(port_.get(), &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError error) { handle_error(error); });
    QObject::connect(port_.get(), &QSerialPort::bytesWritten, [this] { notice_handed_on(); });
    clock_.start();
    apply_line_settings();
}

QtSerialPort::~QtSerialPort() {
    close_now();
}

PortPresence QtSerialPort::probe(const std::string& device) {
    if (is_open() && device == device_) {
        return PortPresence::in_use;
    }
    QSerialPort trial;
    trial.setPortName(QString::fromStdString(device));
    if (trial.open(QIODevice::ReadWrite)) {
        trial.close();
        return PortPresence::available;
    }
    // A device held by another program, or locked by one, refuses with a permission error.
    return trial.error() == QSerialPort::PermissionError ? PortPresence::in_use
                                                         : PortPresence::absent;
}

OpenResult QtSerialPort::open(const std::string& device) {
    close_now();
    port_->setPortName(QString::fromStdString(device));
    // Qt refuses the whole open when a setting fails, and a pseudo-terminal may refuse
    // hardware flow control; so the port opens without it and asks for it afterwards.
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        const bool refused_as_busy = port_->error() == QSerialPort::PermissionError;
        OpenResult result{false, refused_as_busy, port_->errorString().toStdString()};
        port_->clearError();
        return result;
    }
    ++open_count_;
    device_ = device;
    handed_.forget();
    own_seen_ = 0;
    // Tolerated when it fails: a device without the lines (a pseudo-terminal) has no flow to
    // control, and its CTS counts as raised anyway.
    if (!port_->setFlowControl(QSerialPort::HardwareControl)) {
        port_->clearError();
    }
    return {true, false, {}};
}

void QtSerialPort::close_now() {
    // QSerialPort throws away what its own buffer still holds, and restores the device's
    // earlier settings while the system may still be sending.
    if (port_->isOpen()) {
        port_->close();
    }
    port_->clearError();
    delivery_queued_ = false;
    own_seen_ = 0;
}

std::int64_t QtSerialPort::line_busy_ms() {
    notice_handed_on();
    return handed_.busy_ms(clock_.elapsed());
}

// First the port's own buffer goes to the system as the device takes it, then the system's
// output queue leaves at the line rate, which nothing tells of.
bool QtSerialPort::wait_for_output(int max_ms) {
    if (!is_open()) {
        return false;
    }
    if (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(max_ms) && port_->error() != QSerialPort::TimeoutError) {
            return false;  // the device refuses the bytes: nothing more will leave
        }
        port_->clearError();
    } else {
        const std::int64_t line_ms = line_time_ms(settings_, out_used());
        QThread::msleep(static_cast<unsigned long>(std::clamp<std::int64_t>(line_ms, 1, max_ms)));
    }
    notice_handed_on();
    return true;
}

void QtSerialPort::notice_handed_on() {
    const auto own = is_open() ? static_cast<std::size_t>(port_->bytesToWrite()) : 0;
    if (own < own_seen_) {
        handed_.handed_on(settings_, clock_.elapsed(), own_seen_ - own);
    }
    own_seen_ = own;
}

bool QtSerialPort::is_open() const {
    return port_->isOpen();
}

void QtSerialPort::set_line_settings(const LineSettings& settings) {
    settings_ = settings;
    apply_line_settings();
}

void QtSerialPort::apply_line_settings() {
    // On a closed port QSerialPort keeps the values and applies them when it opens.
    port_->setBaudRate(settings_.baud);
    if (const auto bits = to_qt_data_bits(settings_.data_bits)) {
        port_->setDataBits(*bits);
    }
    port_->setParity(to_qt_parity(settings_.parity));
    if (const auto bits = to_qt_stop_bits(settings_.stop_bits)) {
        port_->setStopBits(*bits);
    }
    // A value the device does not support leaves the port as it was; that is no reason to
    // treat the port as broken afterwards.
    port_->clearError();
}

bool QtSerialPort::write(std::span<const std::uint8_t> bytes) {
    if (!is_open() || bytes.size() > out_free()) {
        return false;
    }
    notice_handed_on();
    const qint64 written = port_->write(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qint64>(bytes.size()));
    if (written < 0) {
        return false;
    }
    own_seen_ += static_cast<std::size_t>(written);
    // The caller may sleep next without handling events (200 ms between a command and its
    // line end), and the command must be on the line before that. A device that cannot take
    // it now gets it from the event loop, when it has room.
    if (!port_->flush()) {
        port_->clearError();
    }
    notice_handed_on();
    return true;
}

// Bytes that have not left the PC: those still in Qt's buffer and those the system holds in
// its output queue. The upload waits for both to drain before it discards the output; with
// Qt's share alone it would throw away what the system had not sent yet.
std::size_t QtSerialPort::out_used() const {
    if (!is_open()) {
        return 0;
    }
    return static_cast<std::size_t>(port_->bytesToWrite()) + out_used_by_system();
}

std::size_t QtSerialPort::out_used_by_system() const {
#ifdef Q_OS_UNIX
    int queued = 0;
    if (is_open() && ioctl(static_cast<int>(port_->handle()), TIOCOUTQ, &queued) == 0 &&
        queued > 0) {
        return static_cast<std::size_t>(queued);
    }
#endif
    return 0;
}

// The room in the port's own 4096-byte buffer; what the system has taken no longer counts.
std::size_t QtSerialPort::out_free() const {
    const auto buffered = is_open() ? static_cast<std::size_t>(port_->bytesToWrite()) : 0;
    return kOutputBufferSize - std::min(buffered, kOutputBufferSize);
}

void QtSerialPort::flush_in() {
    if (is_open()) {
        // Empties the system's input queue and the port's own read buffer.
        port_->clear(QSerialPort::Input);
    }
}

// Only when something is still waiting to leave. On a pseudo-terminal the system's flush
// also throws away what the other end has not read yet, though it has left this side: after
// a drained block that would cut the data the unit is about to read.
void QtSerialPort::flush_out() {
    if (is_open() && out_used() > 0) {
        notice_handed_on();
        port_->clear(QSerialPort::Output);
        own_seen_ = 0;
    }
}

void QtSerialPort::process_communications() {
    if (!is_open() || input_held_) {
        return;
    }
    // The port reads from the device only when the event loop says it is readable; this
    // takes in what the system holds now (readyRead delivers it).
    if (!port_->waitForReadyRead(0)) {
        port_->clearError();  // the time-out of a wait that found nothing
    }
    deliver_available();
}

bool QtSerialPort::cts() const {
    return modem_line_raised(QSerialPort::ClearToSendSignal);
}

bool QtSerialPort::dcd() const {
    return modem_line_raised(QSerialPort::DataCarrierDetectSignal);
}

bool QtSerialPort::modem_line_raised(int line) const {
    if (!is_open()) {
        return false;
    }
    port_->clearError();  // only a failure of this query may count below
    const QSerialPort::PinoutSignals lines = port_->pinoutSignals();
    if (port_->error() != QSerialPort::NoError) {
        // A pseudo-terminal has no modem-status lines and the query fails: such a device
        // counts as holding its lines raised.
        port_->clearError();
        return is_open();
    }
    return lines.testFlag(static_cast<QSerialPort::PinoutSignal>(line));
}

SerialPort::HandlerId QtSerialPort::add_data_handler(DataHandler handler) {
    return handlers_.add(std::move(handler));
}

void QtSerialPort::remove_data_handler(HandlerId id) {
    handlers_.remove(id);
}

void QtSerialPort::hold_input(bool held) {
    input_held_ = held;
    if (!input_held_) {
        queue_delivery();
    }
}

std::size_t QtSerialPort::read_input(std::span<std::uint8_t> into) {
    if (!is_open() || into.empty()) {
        return 0;
    }
    const qint64 got =
        port_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void QtSerialPort::deliver_available() {
    while (is_open() && !input_held_ && port_->bytesAvailable() > 0) {
        const QByteArray block = port_->readAll();
        handlers_.deliver(as_bytes(block));
    }
}

void QtSerialPort::queue_delivery() {
    // Bytes left in the read buffer while the input was held raise no readyRead of their own.
    if (delivery_queued_ || !is_open() || port_->bytesAvailable() == 0) {
        return;
    }
    delivery_queued_ = true;
    QMetaObject::invokeMethod(
        port_.get(),
        [this] {
            delivery_queued_ = false;
            deliver_available();
        },
        Qt::QueuedConnection);
}

void QtSerialPort::handle_error(int error) {
    if (!is_open() || !device_gone(*port_, error)) {
        return;
    }
    // Closed from the event loop rather than inside QSerialPort's own read handling.
    QMetaObject::invokeMethod(
        port_.get(),
        [this, open = open_count_] {
            if (open == open_count_) {
                close_now();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quillon::platform::qt
