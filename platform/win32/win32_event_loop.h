#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/event_loop.h"

namespace quillon::platform::win32 {

// Something the loop watches for events: the serial port, the socket.
class EventSource {
  public:
    virtual ~EventSource() = default;

    // Adds the handles whose signal means the source has something to take in.
    virtual void add_wait_handles(std::vector<HANDLE>& handles) const = 0;
    // Takes in what has arrived and runs the handlers; called at every pump.
    virtual void dispatch() = 0;
};

class Win32Timer;

// The one thread's event loop on Win32 waits: a pump asks every source for what has arrived and
// fires the timers that are due; a pass sleeps in WaitForMultipleObjects until a source's
// handle, the next timer or a console Ctrl-C wakes it. In the desktop tool the thread also
// has windows: their messages then wake a pass too, and every pump hands them on.
class Win32EventLoop : public EventLoop {
  public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    void pump() override;
    void sleep_ms(int ms) override;
    int pass_until_event(int max_ms) override;
    std::int64_t now_ms() const override;
    std::int64_t now_us() const override;

    void add_source(EventSource& source);
    void remove_source(EventSource& source);
    void add_timer(Win32Timer& timer);
    void remove_timer(Win32Timer& timer);

    // Makes the current or the next pass return at once: a source has queued an event of its
    // own, or the operator has asked for a stop. Safe from any thread (a console handler runs
    // in a thread of its own).
    static void wake();

    // For a thread with windows: what handles the window messages that have arrived. Every pump
    // then calls it after the sources, and a pass wakes when a message arrives.
    void handle_window_messages_with(std::function<void()> handle) {
        handle_window_messages_ = std::move(handle);
    }
    // What keeps the windows drawn while a fixed pause lasts. It must only draw: a pause
    // handles no data, no timer, no socket event and no input, and neither may it.
    void draw_during_pauses(std::function<void()> draw) { draw_ = std::move(draw); }

    // For a window system's own loop that hosts this one while the engine waits for nothing:
    // the handles whose signal means a source has something to take in (the wake-up event
    // first), how long until the next timer falls due (-1: none is running), and a pump of
    // the sources and timers alone.
    std::vector<HANDLE> wait_handles() const;
    int ms_until_next_timer() const;
    void pump_sources();

  private:
    void fire_due_timers();
    // How long a pass may sleep before a timer falls due, at most `limit_ms`.
    int sleep_before_next_timer(int limit_ms) const;

    std::vector<EventSource*> sources_;
    // Each timer with the number it was added under: a timer destroyed by a handler, and
    // another one made at its address, is never fired in its place.
    std::vector<std::pair<Win32Timer*, std::uint64_t>> timers_;
    std::uint64_t next_timer_number_ = 1;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
    std::function<void()> handle_window_messages_;
    std::function<void()> draw_;
    std::int64_t last_drawn_ms_ = 0;
};

}  // namespace quillon::platform::win32
