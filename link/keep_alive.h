#pragma once

#include <functional>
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
    // Asked before each keep-alive: while it holds (a file is being sent), nothing is sent,
    // whoever started the transfer, since a CR LF among the data would become part of the file.
    void set_quiet_while(std::function<bool()> busy) { quiet_while_ = std::move(busy); }

    platform::Timer& CCHECKTimer1() { return *timer_; }
    void CCHECKTimer1Timer();

  private:
    CommandExchange& exchange_;
    std::unique_ptr<platform::Timer> timer_;
    bool keep_alive_enabled_ = true;
    std::function<bool()> quiet_while_;
};

}  // namespace quillon::link
