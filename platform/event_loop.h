#pragma once

#include <cstdint>

namespace quillon::platform {

// The one thread's event loop. Every wait in the tool is a loop of pump() and sleep_ms(1);
// received data, timer ticks and socket events run nested inside pump().
class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Handles the pending events and returns.
    virtual void pump() = 0;
    // Blocks the thread for `ms` milliseconds without handling any event.
    virtual void sleep_ms(int ms) = 0;
    // A monotonic clock in milliseconds.
    virtual std::int64_t now_ms() const = 0;
};

}  // namespace quillon::platform
