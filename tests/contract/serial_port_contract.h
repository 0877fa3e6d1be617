#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "tests/contract/run_until.h"

namespace quillon::contract {

// A serial port with a device on the other end of its line, driven from the device's side.
// The same tests run against the virtual port and the real one, so that every test in
// virtual time can trust the virtual port to behave as the real one does.
class SerialRig {
  public:
    virtual ~SerialRig() = default;

    virtual platform::SerialPort& port() = 0;
    virtual platform::EventLoop& loop() = 0;
    virtual std::unique_ptr<platform::Timer> make_timer() = 0;
    // A device that opens, and one that does not exist.
    virtual std::string device() = 0;
    virtual std::string missing_device() = 0;

    // The device sends bytes; they are readable by the port at once.
    virtual void device_sends(std::string_view bytes) = 0;
    // What has reached the device so far.
    virtual std::string device_received() = 0;
    // The device goes away (an adapter pulled out).
    virtual void device_goes_away() = 0;
};

struct SerialRigKind {
    std::string name;
    std::function<std::unique_ptr<SerialRig>()> make;
};

inline void PrintTo(const SerialRigKind& kind, std::ostream* out) {
    *out << kind.name;
}

class SerialPortContract : public ::testing::TestWithParam<SerialRigKind> {
  protected:
    void SetUp() override;

    platform::SerialPort& port() { return rig_->port(); }
    platform::EventLoop& loop() { return rig_->loop(); }
    bool run_until(const std::function<bool()>& done, int limit_ms) {
        return contract::run_until(loop(), done, limit_ms);
    }

    std::unique_ptr<SerialRig> rig_;
};

}  // namespace quillon::contract
