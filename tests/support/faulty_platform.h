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
#include "sim/virtual/virtual_platform.h"
#include "sim/virtual/watched_serial_port.h"
#include "sim/virtual/watched_socket.h"
#include "tests/support/faulty_serial_port.h"
#include "tests/support/faulty_socket.h"
#include "tests/support/system_fault.h"

namespace quillon::sim {

// The virtual world of a rehearsal (a watched unit on a serial line and one on the network)
// whose serial port and socket fail as one fault says, once armed.
class FaultyPlatform : public platform::Devices {
  public:
    FaultyPlatform(UnitWatcher& watcher, const VirtualUnits& units, SystemFault& fault)
        : serial_fake_(loop_),
          socket_fake_(loop_),
          serial_(loop_, serial_fake_, units.serial_device, units.serial_unit, watcher),
          socket_(loop_, socket_fake_, units.network_unit, watcher),
          faulty_serial_(serial_, fault, [this, device = units.serial_device] { unplug(device); }),
          faulty_socket_(loop_, socket_, socket_fake_, fault) {}

    SimEventLoop& loop() override { return loop_; }
    platform::SerialPort& serial() override { return faulty_serial_; }
    platform::ClientSocket& socket() override { return faulty_socket_; }
    std::unique_ptr<platform::Timer> make_timer() override {
        return std::make_unique<SimTimer>(loop_);
    }
    std::vector<platform::LocalInterface> local_interfaces() override {
        return {{true, false, {VirtualPlatform::kLocalAddress}}};
    }

    const UnitModel& serial_unit() const { return serial_.unit(); }
    const UnitModel& network_unit() const { return socket_.unit(); }

  private:
    // As a USB adapter pulled out: the device is no longer there, and a port open on it
    // closes at once.
    void unplug(const std::string& device) { serial_fake_.unplug(device); }

    SimEventLoop loop_;
    FakeSerialPort serial_fake_;
    FakeSocket socket_fake_;
    WatchedSerialPort serial_;
    WatchedSocket socket_;
    FaultySerialPort faulty_serial_;
    FaultySocket faulty_socket_;
};

}  // namespace quillon::sim
