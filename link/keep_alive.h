#pragma once

#include <memory>

#include "link/command_exchange.h"
#include "platform/timer.h"

namespace quillon::link {

// CCHECKTimer1: sends CR LF every 6010 ms while the Ethernet link is up, so that an idle
// connection to the unit stays open. Its answer, a new prompt, shows in the terminal pane.
class KeepAlive {
  public:
    static constexpr int kIntervalMs = 6010;

    // Starts the timer: it runs from the start and stays silent while nothing is connected.
    KeepAlive(CommandExchange& exchange, std::unique_ptr<platform::Timer> timer);
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

    // A script started from the button and "Send File" suspend it for their whole run, so
    // that no CR LF slips between a command and its reply.
    void set_keep_alive(bool enabled) { keep_alive_enabled_ = enabled; }
    // A key typed in the terminal pane: the operator is talking to the unit, and a CR LF
    // from us would land in the middle of the line. Silent until the next script or upload.
    void key_typed() { keep_alive_enabled_ = false; }
    bool keep_alive_enabled() const { return keep_alive_enabled_; }

    platform::Timer& CCHECKTimer1() { return *timer_; }
    void CCHECKTimer1Timer();

  private:
    CommandExchange& exchange_;
    std::unique_ptr<platform::Timer> timer_;
    bool keep_alive_enabled_ = true;
};

}  // namespace quillon::link
