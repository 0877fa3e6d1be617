#pragma once

#include <cstdint>

namespace quillon::platform {

// The one thread's event loop. Every wait in the tool is a loop of pump() and 1 ms passes;
// received data, timer ticks and socket events run nested inside pump().
class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // Handles the pending events and returns.
    virtual void pump() = 0;
    // Blocks the thread for `ms` milliseconds without handling any event.
    virtual void sleep_ms(int ms) = 0;
    // A fixed pause of `ms` milliseconds begins; its sleeps follow, cut into pieces so that a
    // stop is seen. Only a watcher of the loop cares: the window tells the operator how much
    // of the pause is left, which the pieces alone cannot tell it.
    virtual void pause_begins(int ms) { static_cast<void>(ms); }
    // The passes of a wait that counts milliseconds: lets up to `max_ms` milliseconds pass and
    // returns soon after an event has arrived, which may be handled here or at the next pump().
    // Answers how many whole milliseconds passed, from 1 to max_ms, so that a wait of
    // thousands of passes need not wake the thread every millisecond while nothing happens.
    // Nothing but an event or the time ends it: a wait that must look at a stop asked for from
    // a signal handler asks for short passes.
    virtual int pass_until_event(int max_ms) = 0;
    // A monotonic clock in milliseconds.
    virtual std::int64_t now_ms() const = 0;
    // The same clock in microseconds, for a wait that must not end before its time-out: two
    // whole-millisecond readings may be up to a millisecond less apart than the time passed.
    virtual std::int64_t now_us() const { return now_ms() * 1000; }
};

}  // namespace quillon::platform
