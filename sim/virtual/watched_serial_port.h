#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/forwarding_serial_port.h"
#include "sim/virtual/fake_serial_port.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/unit_watcher.h"
#include "sim/virtual/watched_unit.h"

namespace quillon::sim {

// The fake serial port with a unit on one device whose traffic a watcher sees both ways, as
// it crosses the line: what the unit took in when the line delivered it, what reached the
// port when it arrived (also what the tool then discards or consumes while waiting for a
// text). The fake port keeps the output buffer, its line rate and the delivery to handlers.
class WatchedSerialPort : public platform::ForwardingSerialPort {
  public:
    WatchedSerialPort(SimEventLoop& loop, FakeSerialPort& port, std::string device,
                      const UnitOptions& unit, UnitWatcher& watcher);
    ~WatchedSerialPort() override;
    WatchedSerialPort(const WatchedSerialPort&) = delete;
    WatchedSerialPort& operator=(const WatchedSerialPort&) = delete;

    const UnitModel& unit() const { return unit_.model(); }
    // The device the unit answers on.
    const std::string& unit_device() const { return device_; }
    // Bytes the unit sent that are still on their way to the port.
    std::size_t unit_output_on_the_line() const { return on_the_line_; }

    // platform::SerialPort
    platform::OpenResult open(const std::string& device) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    using platform::SerialPort::write;

  private:
    // The unit's end of the line.
    class Line : public UnitHost {
      public:
        explicit Line(WatchedSerialPort& port) : port_(port) {}
        void send_to_tool(std::string_view bytes) override;
        void set_cts(bool raised) override;
        void drop_link() override;
        void after_ms(int ms, std::function<void()> action) override;

      private:
        WatchedSerialPort& port_;
    };

    bool connected() const { return port_.is_open() && port_.device() == device_; }
    // The fake port has put the drained bytes on the line; they reach the unit now.
    void pass_drained_bytes();
    void schedule_pass(int after_ms);
    int next_pass_ms() const;

    SimEventLoop& loop_;
    FakeSerialPort& port_;
    std::string device_;
    UnitWatcher& watcher_;
    Line line_;
    WatchedUnit unit_;
    bool cts_ = true;                // as the unit holds it
    std::int64_t line_free_at_ = 0;  // when the line from the unit is free again
    std::size_t on_the_line_ = 0;
    std::size_t passed_ = 0;  // of the port's transmitted bytes
    SimEventLoop::TaskId pass_ = 0;
};

}  // namespace quillon::sim
