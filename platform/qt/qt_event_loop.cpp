#include "platform/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "platform/qt/qt_event_wait.h"

namespace quillon::platform::qt {

QtEventLoop::QtEventLoop() {
    clock_.start();
}

namespace {

// How often a pause draws the windows: often enough that an uncovered window is not seen
// black, seldom enough to cost little.
constexpr std::int64_t kDrawEveryMs = 40;

}  // namespace

void QtEventLoop::pump() {
    QCoreApplication::processEvents();
    last_drawn_ms_ = now_ms();
}

// The thread sleeps, handling no event: data, timer ticks, socket events and the operator's
// input wait in Qt's queues and are handled in their order after the pause. Only the drawing
// goes on, in slices, when a front end asked for it; a pump just before did the drawing for
// the short sleeps of a wait.
void QtEventLoop::sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    const std::int64_t end = now_ms() + ms;
    for (std::int64_t now = now_ms(); now < end; now = now_ms()) {
        if (draw_ && now - last_drawn_ms_ >= kDrawEveryMs) {
            draw_();
            last_drawn_ms_ = now_ms();
            now = last_drawn_ms_;
        }
        const std::int64_t slice = draw_ ? std::min(end - now, kDrawEveryMs) : end - now;
        if (slice > 0) {
            QThread::msleep(static_cast<unsigned long>(slice));
        }
    }
}

int QtEventLoop::pass_until_event(int max_ms) {
    const int passed = handle_events_for_up_to(max_ms);
    last_drawn_ms_ = now_ms();
    return passed;
}

std::int64_t QtEventLoop::now_ms() const {
    return clock_.elapsed();
}

std::int64_t QtEventLoop::now_us() const {
    return clock_.nsecsElapsed() / 1000;
}

}  // namespace quillon::platform::qt
