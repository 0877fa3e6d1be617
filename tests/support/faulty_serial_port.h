#pragma once

#include <functional>
#include <string>

#include "platform/serial_port.h"
#include "tests/support/system_fault.h"

namespace quillon::sim {

// A serial port whose system calls fail as `fault` says, around a working one. A failure
// that leaves the device unusable (EIO, a device gone) pulls the device out through `unplug`,
// as the real adapters give up a port whose device has failed.
class FaultySerialPort : public platform::SerialPort {
  public:
    FaultySerialPort(platform::SerialPort& port, SystemFault& fault, std::function<void()> unplug)
        : port_(port), fault_(fault), unplug_(std::move(unplug)) {}

    platform::PortPresence probe(const std::string& device) override;
    platform::OpenResult open(const std::string& device) override;
    void close() override { port_.close(); }
    bool is_open() const override { return port_.is_open(); }
    std::string device() const override { return port_.device(); }
    void set_line_settings(const platform::LineSettings& settings) override {
        port_.set_line_settings(settings);
    }
    platform::LineSettings line_settings() const override { return port_.line_settings(); }
    bool write(std::span<const std::uint8_t> bytes) override;
    using platform::SerialPort::write;
    std::size_t out_free() const override;
    std::size_t out_used() const override;
    std::size_t out_used_by_system() const override;
    void flush_in() override { port_.flush_in(); }
    void flush_out() override { port_.flush_out(); }
    void process_communications() override;
    bool cts() const override;
    bool dcd() const override;
    HandlerId add_data_handler(DataHandler handler) override {
        return port_.add_data_handler(std::move(handler));
    }
    void remove_data_handler(HandlerId id) override { port_.remove_data_handler(id); }
    bool wait_for_string(std::string_view text, int ticks) override;
    void set_wait_abort(std::function<bool()> abort) override {
        port_.set_wait_abort(std::move(abort));
    }
    void set_close_abort(std::function<bool()> abort) override {
        port_.set_close_abort(std::move(abort));
    }

  private:
    // The failure `call` meets now; the device is pulled out when the failure leaves it
    // unusable.
    std::optional<Failure> meet(PlatformCall call) const;

    platform::SerialPort& port_;
    SystemFault& fault_;
    std::function<void()> unplug_;
};

}  // namespace quillon::sim
