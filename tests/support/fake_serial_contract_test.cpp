/*
 * Runs the shared serial port contract against the virtual port. The rig hands the contract the
 * port and its loop, and plays the device's side by injecting bytes, reading back what was
 * transmitted and unplugging the device.
 */
#include <memory>

#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/sim_timer.h"
#include "tests/contract/serial_port_contract.h"

namespace quillon::contract {
namespace {

// The virtual port in virtual time, with a device that only records and sends what it is told.
class FakeSerialRig : public SerialRig {
  public:
    // Only COM1 is added, which is what makes COM9 the missing device.
    FakeSerialRig() { port_.add_device("COM1"); }

    platform::SerialPort& port() override { return port_; }
    platform::EventLoop& loop() override { return loop_; }
    std::unique_ptr<platform::Timer> make_timer() override {
        return std::make_unique<sim::SimTimer>(loop_);
    }
    std::string device() override { return "COM1"; }
    std::string missing_device() override { return "COM9"; }
    void device_sends(std::string_view bytes) override { port_.inject(bytes); }
    std::string device_received() override { return port_.transmitted(); }
    void device_goes_away() override { port_.unplug("COM1"); }

  private:
    // Declared before the port, which is constructed with a reference to it and is destroyed
    // first.
    sim::SimEventLoop loop_;
    sim::FakeSerialPort port_{loop_};
};

INSTANTIATE_TEST_SUITE_P(VirtualPort, SerialPortContract,
                         ::testing::Values(SerialRigKind{
                             "the virtual port",
                             [] { return std::make_unique<FakeSerialRig>(); }}));

}  // namespace
}  // namespace quillon::contract
