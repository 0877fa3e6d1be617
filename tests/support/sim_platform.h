#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/sim_timer.h"
#include "tests/support/recording_operator.h"

namespace quillon::sim {

// The whole simulated world: virtual time, a serial port, a socket and an operator.
class SimPlatform : public platform::Platform {
  public:
    SimPlatform() : serial_(loop_), socket_(loop_) {}

    SimEventLoop& loop() override { return loop_; }
    FakeSerialPort& serial() override { return serial_; }
    FakeSocket& socket() override { return socket_; }
    RecordingOperator& op() override { return operator_; }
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
