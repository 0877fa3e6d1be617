#pragma once

#include <cstdint>

#include "platform/timer.h"
#include "platform/win32/win32_event_loop.h"

namespace quillon::platform::win32 {

// A repeating timer of the Win32 event loop; its handler runs when the loop is pumped.
class Win32Timer : public Timer {
  public:
    explicit Win32Timer(Win32EventLoop& loop);
    ~Win32Timer() override;
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void set_interval(int ms) override;
    int interval() const override { return interval_ms_; }
    void set_enabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void on_timeout(Handler handler) override { handler_ = std::move(handler); }

    // For the loop: when the timer falls due, and its firing.
    std::int64_t due_ms() const { return due_ms_; }
    void fire(std::int64_t now_ms);

  private:
    Win32EventLoop& loop_;
    // The interval a timer has before anyone sets one, as the engine's timers expect.
    int interval_ms_ = 1000;
    bool enabled_ = false;
    std::int64_t due_ms_ = 0;
    Handler handler_;
};

}  // namespace quillon::platform::win32
