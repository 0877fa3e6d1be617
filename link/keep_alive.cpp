#include "link/keep_alive.h"

#include <utility>

namespace quillon::link {

KeepAlive::KeepAlive(CommandExchange& exchange, std::unique_ptr<platform::Timer> timer)
    : exchange_(exchange), timer_(std::move(timer)) {
    timer_->set_interval(kIntervalMs);
    timer_->on_timeout([this] { CCHECKTimer1Timer(); });
    timer_->set_enabled(true);
}

void KeepAlive::CCHECKTimer1Timer() {
    // Never while a probe waits for its prompt: the CR LF would answer for it.
    const bool busy = quiet_while_ && quiet_while_();
    if (exchange_.ethernet_up() && !exchange_.state().probing && keep_alive_enabled_ && !busy) {
        exchange_.SendString("\r\n");
    }
}

}  // namespace quillon::link
