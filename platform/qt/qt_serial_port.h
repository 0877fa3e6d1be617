#pragma once

#include <QElapsedTimer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/data_handlers.h"
#include "platform/handed_output.h"
#include "platform/serial_port.h"

class QSerialPort;

namespace quillon::platform::qt {

// A serial port on QSerialPort with RTS/CTS flow control. Received bytes reach the data
// handlers when the thread handles events, or at once through process_communications().
class QtSerialPort : public SerialPort {
  public:
    QtSerialPort();
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    PortPresence probe(const std::string& device) override;
    OpenResult open(const std::string& device) override;
    void close_now() override;
    bool is_open() const override;
    std::string device() const override { return device_; }

    void set_line_settings(const LineSettings& settings) override;
    LineSettings line_settings() const override { return settings_; }

    bool write(std::span<const std::uint8_t> bytes) override;
    using SerialPort::write;
    std::size_t out_free() const override;
    std::size_t out_used() const override;
    std::size_t out_used_by_system() const override;
    std::int64_t line_busy_ms() override;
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

  private:
    void apply_line_settings();
    // Tells the line estimate what the system has taken from the port's own buffer since the
    // last look.
    void notice_handed_on();
    void deliver_available();
    void queue_delivery();
    void handle_error(int error);
    bool modem_line_raised(int line) const;

    std::unique_ptr<QSerialPort> port_;
    QElapsedTimer clock_;
    platform::HandedOutput handed_;
    // The bytes in the port's own buffer at the last look: fewer now were taken by the system.
    std::size_t own_seen_ = 0;
    LineSettings settings_;
    std::string device_;
    platform::DataHandlers handlers_;
    bool input_held_ = false;
    bool delivery_queued_ = false;
    // Counts the opens, so that a close queued for a vanished device spares a later open.
    std::uint64_t open_count_ = 0;
};

}  // namespace quillon::platform::qt
