#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "link/ethernet_address.h"
#include "link/link_kind.h"
#include "platform/devices.h"
#include "sim/unit_options.h"
#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/sim_timer.h"
#include "tests/support/recording_operator.h"

namespace quillon::sim {

// The whole simulated world: virtual time, a serial port, a socket, and an operator whose
// answers the test gives beforehand and whose messages it reads afterwards.
class SimPlatform : public platform::Devices {
  public:
    // Where the tests' unit sits: on the first serial device, or at this address on the
    // Ethernet.
    static constexpr const char* kUnitDevice = "/dev/ttyS0";
    static constexpr const char* kUnitHost = "127.0.0.1";
    static constexpr int kUnitPort = link::kDefaultUnitPort;

    SimPlatform() : serial_(loop_), socket_(loop_) {}

    // Puts a unit with these options on the link and brings the link up: opens the serial
    // device, or connects the socket and lets virtual time run until it is up. Without
    // options (a null pointer) the link comes up with nothing behind it that answers.
    // Answers whether the link is up.
    [[nodiscard]] bool attach_unit(link::LinkKind link, const UnitOptions* unit) {
        if (link == link::LinkKind::serial) {
            serial_.add_device(kUnitDevice, unit);
            return serial_.open(kUnitDevice).ok;
        }
        socket_.add_peer(kUnitHost, kUnitPort, FakeSocket::PeerKind::accepts, unit);
        socket_.connect_to(kUnitHost, kUnitPort);
        for (int i = 0; i < 100 && !socket_.is_connected(); ++i) {
            loop_.pump();
            loop_.sleep_ms(1);
        }
        return socket_.is_connected();
    }
    [[nodiscard]] bool attach_unit(link::LinkKind link, const UnitOptions& unit = {}) {
        return attach_unit(link, &unit);
    }

    SimEventLoop& loop() override { return loop_; }
    FakeSerialPort& serial() override { return serial_; }
    FakeSocket& socket() override { return socket_; }
    RecordingOperator& op() { return operator_; }
    std::unique_ptr<platform::Timer> make_timer() override {
        return std::make_unique<SimTimer>(loop_);
    }
    std::vector<platform::LocalInterface> local_interfaces() override { return interfaces_; }
    void set_local_interfaces(std::vector<platform::LocalInterface> interfaces) {
        interfaces_ = std::move(interfaces);
    }

  private:
    SimEventLoop loop_;
    FakeSerialPort serial_;
    FakeSocket socket_;
    RecordingOperator operator_;
    std::vector<platform::LocalInterface> interfaces_;
};

}  // namespace quillon::sim
