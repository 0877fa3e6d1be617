#pragma once

#include <string>

#include "cli/device_lock.h"
#include "cli/production/unit_probe.h"
#include "platform/event_loop.h"
#include "platform/serial_port.h"

namespace quillon::cli::production {

// A station's look at a serial device. The port is the probe's own, with the line settings
// of the runs; a device that disappears while open closes the port.
class SerialProbe : public UnitProbe {
  public:
    SerialProbe(platform::SerialPort& port, const platform::EventLoop& loop, std::string device,
                PromptChars prompts);
    ~SerialProbe() override;
    SerialProbe(const SerialProbe&) = delete;
    SerialProbe& operator=(const SerialProbe&) = delete;

    void open() override;
    void close() override;
    State state() const override;
    std::string why() const override;
    bool busy() const override { return busy_; }
    void send_carriage_return() override;
    std::int64_t last_prompt_ms() const override { return last_prompt_ms_; }

  private:
    platform::SerialPort& port_;
    const platform::EventLoop& loop_;
    DeviceLock lock_;
    std::string device_;
    PromptChars prompts_;
    platform::SerialPort::HandlerId handler_ = 0;
    bool opened_ = false;
    bool failed_ = false;
    bool busy_ = false;
    std::string why_;
    std::int64_t last_prompt_ms_ = -1;
};

}  // namespace quillon::cli::production
