#include "app/windows/win32_loop_in_qt.h"

#include <QAbstractEventDispatcher>
#include <algorithm>

namespace quillon::app {

Win32LoopInQt::Win32LoopInQt(platform::win32::Win32EventLoop& loop) : loop_(loop) {
    next_timer_.setSingleShot(true);
    next_timer_.setTimerType(Qt::PreciseTimer);
    connect(&next_timer_, &QTimer::timeout, this, [this] { take_in(); });
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { watch_current_handles(); });
}

void Win32LoopInQt::take_in() {
    // A handler that waits pumps the engine's loop itself; an intake inside it adds nothing.
    if (taking_in_) {
        return;
    }
    taking_in_ = true;
    loop_.pump_sources();
    taking_in_ = false;
    watch_current_handles();
}

void Win32LoopInQt::watch_current_handles() {
    const std::vector<HANDLE> handles = loop_.wait_handles();
    // A handle no source waits on any more may stay signalled (a finished write): watching it
    // would wake Qt's loop for nothing, over and over.
    std::erase_if(notifiers_, [&handles](const auto& entry) {
        return std::find(handles.begin(), handles.end(), entry.first) == handles.end();
    });
    for (HANDLE handle : handles) {
        if (notifiers_.count(handle) == 0) {
            auto notifier = std::make_unique<QWinEventNotifier>(handle);
            connect(notifier.get(), &QWinEventNotifier::activated, this, [this] { take_in(); });
            notifiers_.emplace(handle, std::move(notifier));
        }
    }
    const int next_timer_ms = loop_.ms_until_next_timer();
    if (next_timer_ms < 0) {
        next_timer_.stop();
    } else if (!next_timer_.isActive() || next_timer_.remainingTime() > next_timer_ms) {
        next_timer_.start(next_timer_ms);
    }
}

}  // namespace quillon::app
