#include "platform/win32/win32_timer.h"

#include <algorithm>

namespace quillon::platform::win32 {

Win32Timer::Win32Timer(Win32EventLoop& loop) : loop_(loop) {
    loop_.add_timer(*this);
}

Win32Timer::~Win32Timer() {
    loop_.remove_timer(*this);
}

// A running timer starts its count anew with the new interval, as a QTimer does.
void Win32Timer::set_interval(int ms) {
    interval_ms_ = std::max(ms, 0);
    if (enabled_) {
        due_ms_ = loop_.now_ms() + interval_ms_;
    }
}

void Win32Timer::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) {
        due_ms_ = loop_.now_ms() + interval_ms_;
    }
}

// The next tick counts from now: ticks missed while the thread slept are not made up for.
void Win32Timer::fire(std::int64_t now_ms) {
    due_ms_ = now_ms + interval_ms_;
    if (handler_) {
        handler_();
    }
}

}  // namespace quillon::platform::win32
