#pragma once

#include <memory>

#include "platform/platform.h"
#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/fake_socket.h"
#include "tests/support/recording_operator.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/sim_timer.h"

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

  private:
    SimEventLoop loop_;
    FakeSerialPort serial_;
    FakeSocket socket_;
    RecordingOperator operator_;
};

}  // namespace quillon::sim
