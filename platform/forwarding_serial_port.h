/*
 * Gives a wrapper its default behaviour, so that a derived port states only what it changes. Open
 * state, line settings, handlers and the input hold stay in the wrapped port and are the same
 * through either object. An override takes effect only for callers who go through the wrapper:
 * calls the wrapped port makes on itself do not come back here.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/serial_port.h"

namespace quillon::platform {

// A serial port that hands every call on to another one: the base of a port that watches or
// spoils some calls of a working port and overrides only those.
class ForwardingSerialPort : public SerialPort {
  public:
    // Only a reference is kept, so the wrapped port must outlive this object.
    explicit ForwardingSerialPort(SerialPort& port) : port_(port) {}

    PortPresence probe(const std::string& device) override { return port_.probe(device); }
    OpenResult open(const std::string& device) override { return port_.open(device); }
    void close_now() override { port_.close_now(); }
    bool is_open() const override { return port_.is_open(); }
    std::string device() const override { return port_.device(); }
    void set_line_settings(const LineSettings& settings) override {
        port_.set_line_settings(settings);
    }
    LineSettings line_settings() const override { return port_.line_settings(); }
    // Declaring write hides the base's other overloads of that name; the using-declaration after
    // it keeps them callable.
    bool write(std::span<const std::uint8_t> bytes) override { return port_.write(bytes); }
    using SerialPort::write;
    std::size_t out_free() const override { return port_.out_free(); }
    std::size_t out_used() const override { return port_.out_used(); }
    std::size_t out_used_by_system() const override { return port_.out_used_by_system(); }
    std::int64_t line_busy_ms() override { return port_.line_busy_ms(); }
    bool wait_for_output(int max_ms) override { return port_.wait_for_output(max_ms); }
    void flush_in() override { port_.flush_in(); }
    void flush_out() override { port_.flush_out(); }
    void process_communications() override { port_.process_communications(); }
    bool cts() const override { return port_.cts(); }
    bool dcd() const override { return port_.dcd(); }
    // The handler is attached to the wrapped port and the id is that port's own, so arriving bytes
    // reach the handler without passing through this object.
    HandlerId add_data_handler(DataHandler handler) override {
        return port_.add_data_handler(std::move(handler));
    }
    void remove_data_handler(HandlerId id) override { port_.remove_data_handler(id); }
    void hold_input(bool held) override { port_.hold_input(held); }
    bool input_held() const override { return port_.input_held(); }
    std::size_t read_input(std::span<std::uint8_t> into) override { return port_.read_input(into); }

  private:
    SerialPort& port_;
};

}  // namespace quillon::platform
