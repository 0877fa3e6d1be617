/*
 * Runs a single-shot timer from construction on; touch restarts it, so the handler fires only
 * after a full quiet interval.
 */
#include "sim/server/idle_watchdog.h"

#include <utility>

namespace quillon::sim::server {

IdleWatchdog::IdleWatchdog(int seconds, std::function<void()> on_idle) {
    timer_.setSingleShot(true);
    timer_.setInterval(seconds * 1000);
    QObject::connect(&timer_, &QTimer::timeout, std::move(on_idle));
    timer_.start();
}

void IdleWatchdog::touch() {
    timer_.start();
}

}  // namespace quillon::sim::server
