/*
 * Lets a test wait without blocking Qt: events are handled between checks of a condition, with a
 * sleep of 1 ms per round.
 */
#include "tests/e2e/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quillon::e2e {

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeout_ms) {
            return done();
        }
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

void handle_events_for(int ms) {
    // A condition that never holds makes the wait last its full time.
    wait_until([] { return false; }, ms);
}

}  // namespace quillon::e2e
