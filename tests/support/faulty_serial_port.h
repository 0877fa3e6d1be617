#pragma once

#include <functional>
#include <string>

#include "platform/forwarding_serial_port.h"
#include "platform/serial_port.h"
#include "tests/support/system_fault.h"

namespace quillon::sim {

// A serial port whose system calls fail as `fault` says, around a working one. A failure
// that leaves the device unusable (EIO, a device gone) pulls the device out through `unplug`,
// as the real adapters give up a port whose device has failed.
class FaultySerialPort : public platform::ForwardingSerialPort {
  public:
    FaultySerialPort(platform::SerialPort& port, SystemFault& fault, std::function<void()> unplug)
        : ForwardingSerialPort(port), port_(port), fault_(fault), unplug_(std::move(unplug)) {}

    platform::PortPresence probe(const std::string& device) override;
    platform::OpenResult open(const std::string& device) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    using platform::SerialPort::write;
    std::size_t out_free() const override;
    std::size_t out_used() const override;
    std::size_t out_used_by_system() const override;
    void process_communications() override;
    bool cts() const override;
    bool dcd() const override;
    std::size_t read_input(std::span<std::uint8_t> into) override;

  private:
    // The failure `call` meets now; the device is pulled out when the failure leaves it
    // unusable.
    std::optional<Failure> meet(PlatformCall call) const;

    platform::SerialPort& port_;
    SystemFault& fault_;
    std::function<void()> unplug_;
};

}  // namespace quillon::sim
