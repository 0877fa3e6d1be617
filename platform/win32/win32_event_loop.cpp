#include "platform/win32/win32_event_loop.h"

#include <timeapi.h>

#include <algorithm>

#include "platform/win32/win32_timer.h"

namespace quillon::platform::win32 {

namespace {

HANDLE wake_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

}  // namespace

Win32EventLoop::Win32EventLoop() {
    // Sleeps and waits of 1 ms would otherwise last a whole system tick of about 15.6 ms: a
    // wait of 200 passes would take three seconds.
    timeBeginPeriod(1);
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
    wake_event();
}

Win32EventLoop::~Win32EventLoop() {
    timeEndPeriod(1);
}

void Win32EventLoop::wake() {
    SetEvent(wake_event());
}

std::int64_t Win32EventLoop::now_us() const {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart - start_.QuadPart;
    // In two steps, so that the product cannot overflow in a process that runs for months.
    return ticks / frequency_.QuadPart * 1000000 +
           ticks % frequency_.QuadPart * 1000000 / frequency_.QuadPart;
}

std::int64_t Win32EventLoop::now_ms() const {
    return now_us() / 1000;
}

void Win32EventLoop::add_source(EventSource& source) {
    sources_.push_back(&source);
}

void Win32EventLoop::remove_source(EventSource& source) {
    std::erase(sources_, &source);
}

void Win32EventLoop::add_timer(Win32Timer& timer) {
    timers_.emplace_back(&timer, next_timer_number_++);
}

void Win32EventLoop::remove_timer(Win32Timer& timer) {
    std::erase_if(timers_, [&timer](const auto& entry) { return entry.first == &timer; });
}

void Win32EventLoop::pump() {
    // A handler may add or remove sources; only those still there are asked.
    const std::vector<EventSource*> sources = sources_;
    for (EventSource* source : sources) {
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) {
            source->dispatch();
        }
    }
    fire_due_timers();
}

void Win32EventLoop::fire_due_timers() {
    const auto timers = timers_;  // a handler may make or destroy timers
    for (const auto& entry : timers) {
        const std::int64_t now = now_ms();
        if (std::find(timers_.begin(), timers_.end(), entry) == timers_.end()) {
            continue;
        }
        Win32Timer& timer = *entry.first;
        if (timer.enabled() && timer.due_ms() <= now) {
            timer.fire(now);
        }
    }
}

int Win32EventLoop::sleep_before_next_timer(int limit_ms) const {
    const std::int64_t now = now_ms();
    std::int64_t sleep = limit_ms;
    for (const auto& [timer, number] : timers_) {
        if (timer->enabled()) {
            sleep = std::min(sleep, std::max<std::int64_t>(timer->due_ms() - now, 0));
        }
    }
    return static_cast<int>(sleep);
}

// The thread sleeps, handling no event: what arrives meanwhile waits in the system and is
// handled at the next pump.
void Win32EventLoop::sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    const std::int64_t end = now_us() + std::int64_t{ms} * 1000;
    for (std::int64_t left = end - now_us(); left > 0; left = end - now_us()) {
        Sleep(static_cast<DWORD>(std::max<std::int64_t>(left / 1000, 1)));
    }
}

int Win32EventLoop::pass_until_event(int max_ms) {
    const int limit = std::max(max_ms, 1);
    const std::int64_t start = now_us();
    std::vector<HANDLE> handles{wake_event()};
    for (const EventSource* source : sources_) {
        source->add_wait_handles(handles);
    }
    const int sleep = sleep_before_next_timer(std::min(limit, kStopCheckMs));
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                           static_cast<DWORD>(sleep));
    ResetEvent(wake_event());
    pump();
    // Events that come faster than one a millisecond must not make the passes spin.
    const std::int64_t passed_us = now_us() - start;
    if (passed_us < 1000) {
        while (now_us() - start < 1000) {
            Sleep(1);
        }
        return 1;
    }
    return static_cast<int>(std::min<std::int64_t>(passed_us / 1000, limit));
}

}  // namespace quillon::platform::win32
