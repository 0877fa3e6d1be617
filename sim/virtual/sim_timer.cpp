/*
 * Keeps at most one tick queued in the loop; each tick queues its successor before calling the
 * handler.
 */
#include "sim/virtual/sim_timer.h"

namespace quillon::sim {

void SimTimer::set_interval(int ms) {
    interval_ = ms;
    if (enabled_) {
        arm();
    }
}

void SimTimer::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) {
        arm();
    } else {
        disarm();
    }
}

void SimTimer::arm() {
    disarm();
    pending_ = loop_.post(loop_.now_ms() + interval_, [this] {
        pending_ = 0;
        arm();  // a repeating timer counts its next interval from this tick
        ++fired_;
        if (handler_) {
            // The next tick is already queued here, so a handler that disables the timer or
            // changes its interval cancels it.
            handler_();
        }
    });
}

void SimTimer::disarm() {
    if (pending_ != 0) {
        loop_.cancel(pending_);
        pending_ = 0;
    }
}

}  // namespace quillon::sim
