#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/sim_timer.h"
#include "sim/virtual/unit_watcher.h"
#include "sim/virtual/watched_serial_port.h"
#include "sim/virtual/watched_socket.h"

namespace quillon::sim {

// Where the simulated units are and how each behaves.
struct VirtualUnits {
    std::string serial_device;  // the unit on the serial line answers on this device
    UnitOptions serial_unit;
    UnitOptions network_unit;  // answers at every address and port
};

// A whole world in virtual time for a program to run on: a unit on a serial line and one on
// the network, both watched.
class VirtualPlatform : public platform::Devices {
  public:
    VirtualPlatform(UnitWatcher& watcher, const VirtualUnits& units)
        : serial_fake_(loop_),
          socket_fake_(loop_),
          serial_(loop_, serial_fake_, units.serial_device, units.serial_unit, watcher),
          socket_(loop_, socket_fake_, units.network_unit, watcher) {}

    SimEventLoop& loop() override { return loop_; }
    WatchedSerialPort& serial() override { return serial_; }
    WatchedSocket& socket() override { return socket_; }
    std::unique_ptr<platform::Timer> make_timer() override {
        return std::make_unique<SimTimer>(loop_);
    }
    // The PC of a rehearsal has one network interface, with an address from the range kept
    // for documentation (RFC 5737), as the PC of a real run has one of its own: without it,
    // the connection window that _ST opens again would say "Error! Invalid IP Address / Port
    // #", which a real run does not.
    static constexpr const char* kLocalAddress = "192.0.2.1";
    std::vector<platform::LocalInterface> local_interfaces() override {
        return {{true, false, {kLocalAddress}}};
    }

  private:
    SimEventLoop loop_;
    FakeSerialPort serial_fake_;
    FakeSocket socket_fake_;
    WatchedSerialPort serial_;
    WatchedSocket socket_;
};

}  // namespace quillon::sim
