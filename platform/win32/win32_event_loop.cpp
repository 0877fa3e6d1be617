#include "platform/win32/win32_event_loop.h"

#include <timeapi.h>

#include <algorithm>
#include <limits>

#include "platform/win32/win32_timer.h"

namespace quillon::platform::win32 {

namespace {

// How often a pause draws the windows: often enough that an uncovered window is not seen
// black, seldom enough to cost little.
constexpr std::int64_t kDrawEveryMs = 40;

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
    pump_sources();
    if (handle_window_messages_) {
        handle_window_messages_();
    }
    last_drawn_ms_ = now_ms();
}

void Win32EventLoop::pump_sources() {
    ResetEvent(wake_event());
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

std::vector<HANDLE> Win32EventLoop::wait_handles() const {
    std::vector<HANDLE> handles{wake_event()};
    for (const EventSource* source : sources_) {
        source->add_wait_handles(handles);
    }
    return handles;
}

int Win32EventLoop::ms_until_next_timer() const {
    const bool any_running = std::any_of(timers_.begin(), timers_.end(),
                                         [](const auto& entry) { return entry.first->enabled(); });
    return any_running ? sleep_before_next_timer(std::numeric_limits<int>::max()) : -1;
}

// The thread sleeps, handling no event: what arrives meanwhile waits in the system and is
// handled at the next pump. Only the drawing goes on, in slices, when the desktop tool asked for
// it; a pump just before did the drawing for the short sleeps of a wait.
void Win32EventLoop::sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    const std::int64_t end = now_us() + std::int64_t{ms} * 1000;
    for (std::int64_t left = end - now_us(); left > 0; left = end - now_us()) {
        if (draw_ && now_ms() - last_drawn_ms_ >= kDrawEveryMs) {
            draw_();
            last_drawn_ms_ = now_ms();
            continue;
        }
        std::int64_t slice_ms = std::max<std::int64_t>(left / 1000, 1);
        if (draw_) {
            slice_ms = std::min<std::int64_t>(slice_ms, kDrawEveryMs);
        }
        Sleep(static_cast<DWORD>(slice_ms));
    }
}

int Win32EventLoop::pass_until_event(int max_ms) {
    const int limit = std::max(max_ms, 1);
    const std::int64_t start = now_us();
    const std::vector<HANDLE> handles = wait_handles();
    const int sleep = sleep_before_next_timer(limit);
    if (handle_window_messages_) {
        // Input already in the queue wakes the pass too, not only what arrives after it began.
        MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(),
                                    static_cast<DWORD>(sleep), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    } else {
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                               static_cast<DWORD>(sleep));
    }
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
