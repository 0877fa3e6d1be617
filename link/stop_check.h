#pragma once

#include <algorithm>

#include "platform/event_loop.h"

namespace quillon::link {

// A stop asked for from a signal or console handler wakes no wait: every wait of the engine
// looks at the clock and at such requests again after this long at the latest.
inline constexpr int kStopCheckMs = 50;

// One pass of a wait that counts milliseconds (EventLoop::pass_until_event), ending in time
// for the next look at a stop: answers the whole milliseconds that passed, 1 to max_ms.
inline int pass_until_stop_check(platform::EventLoop& loop, int max_ms) {
    return loop.pass_until_event(std::min(max_ms, kStopCheckMs));
}

}  // namespace quillon::link
