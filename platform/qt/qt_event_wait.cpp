#include "platform/qt/qt_event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace quillon::platform::qt {

int handle_events_for_up_to(int max_ms) {
    const int sleep_ms = std::max(max_ms, 1);
    QElapsedTimer clock;
    clock.start();
    // A coarse timer may fire 5% late; the wait's length is what the unit is given to answer.
    QTimer wake_up;
    wake_up.setSingleShot(true);
    wake_up.setTimerType(Qt::PreciseTimer);
    wake_up.start(sleep_ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Events that come faster than one a millisecond must not make the passes spin.
    const qint64 passed = clock.elapsed();
    if (passed < 1) {
        QThread::usleep(static_cast<unsigned long>(1000 - clock.nsecsElapsed() / 1000));
        return 1;
    }
    return static_cast<int>(std::min<qint64>(passed, std::max(max_ms, 1)));
}

}  // namespace quillon::platform::qt
