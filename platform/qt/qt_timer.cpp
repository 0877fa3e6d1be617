#include "platform/qt/qt_timer.h"

#include <utility>

namespace quillon::platform::qt {

namespace {
// The interval a timer has before anyone sets one, as the engine's timers expect.
constexpr int kDefaultIntervalMs = 1000;
}  // namespace

QtTimer::QtTimer() {
    // A coarse timer may fire 5 % late; the command time-out is counted to the millisecond.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kDefaultIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_) {
            handler_();
        }
    });
}

void QtTimer::set_interval(int ms) {
    timer_.setInterval(ms);
}

int QtTimer::interval() const {
    return timer_.interval();
}

void QtTimer::set_enabled(bool enabled) {
    if (enabled) {
        timer_.start();  // also restarts the count of a running timer
    } else {
        timer_.stop();
    }
}

bool QtTimer::enabled() const {
    return timer_.isActive();
}

void QtTimer::on_timeout(Handler handler) {
    handler_ = std::move(handler);
}

}  // namespace quillon::platform::qt
