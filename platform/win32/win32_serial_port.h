#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/data_handlers.h"
#include "platform/handed_output.h"
#include "platform/serial_port.h"
#include "platform/win32/win32_event_loop.h"

namespace quillon::platform::win32 {

// A COM port through the Win32 communications calls, with RTS/CTS flow control. Reads and
// writes are overlapped: a read is always waiting, and its end wakes the event loop; received
// bytes reach the data handlers when the loop is pumped, or at once through
// process_communications(). Device names are COM names ("COM5") or device paths ("\\.\COM5").
class Win32SerialPort : public SerialPort, private EventSource {
  public:
    explicit Win32SerialPort(Win32EventLoop& loop);
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    PortPresence probe(const std::string& device) override;
    OpenResult open(const std::string& device) override;
    void close_now() override;
    bool is_open() const override { return port_ != INVALID_HANDLE_VALUE; }
    std::string device() const override { return device_; }

    void set_line_settings(const LineSettings& settings) override;
    LineSettings line_settings() const override { return settings_; }

    bool write(std::span<const std::uint8_t> bytes) override;
    using SerialPort::write;
    std::size_t out_free() const override;
    std::size_t out_used() const override;
    std::size_t out_used_by_system() const override;
    std::int64_t line_busy_ms() override { return handed_.busy_ms(loop_.now_ms()); }
    bool wait_for_output(int max_ms) override;

    void flush_in() override;
    void flush_out() override;
    void process_communications() override;

    bool cts() const override;
    bool dcd() const override;

    HandlerId add_data_handler(DataHandler handler) override;
    void remove_data_handler(HandlerId id) override;

    void hold_input(bool held) override;
    bool input_held() const override { return input_held_; }
    std::size_t read_input(std::span<std::uint8_t> into) override;

    // The path CreateFile needs for a device name: "COM12" becomes "\\.\COM12" (from COM10 on
    // nothing else opens), a path that begins with "\\" stays as it is.
    static std::string device_path(const std::string& device);

  private:
    void add_wait_handles(std::vector<HANDLE>& handles) const override;
    void dispatch() override;

    void apply_line_settings();
    bool start_read();
    void take_in();
    void hand_on_output();
    void deliver_available();
    std::size_t own_output() const { return queued_.size() + writing_.size(); }
    bool modem_line_raised(DWORD line) const;

    Win32EventLoop& loop_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    LineSettings settings_;
    std::string device_;
    OVERLAPPED read_{};
    OVERLAPPED write_{};
    HANDLE read_done_ = nullptr;
    HANDLE write_done_ = nullptr;
    bool read_pending_ = false;
    bool write_pending_ = false;
    std::array<std::uint8_t, kOutputBufferSize> read_buffer_{};
    std::vector<std::uint8_t> writing_;  // what the write in flight hands the system
    std::vector<std::uint8_t> queued_;   // what waits for that write to end
    std::deque<std::uint8_t> input_;     // arrived, not yet delivered
    platform::DataHandlers handlers_;
    platform::HandedOutput handed_;
    bool input_held_ = false;
};

}  // namespace quillon::platform::win32
