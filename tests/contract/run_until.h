#pragma once

#include <cstdint>
#include <functional>

#include "platform/event_loop.h"

namespace quillon::contract {

// Handles events until `done` answers true or `limit_ms` of the loop's own clock (virtual or
// real) have passed; answers whether `done` came true.
inline bool run_until(platform::EventLoop& loop, const std::function<bool()>& done, int limit_ms) {
    const std::int64_t deadline = loop.now_ms() + limit_ms;
    while (!done()) {
        if (loop.now_ms() >= deadline) {
            return false;
        }
        loop.pump();
        loop.pass_until_event(10);
    }
    return true;
}

}  // namespace quillon::contract
