#include "platform/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/qt/qt_event_wait.h"

namespace quillon::platform::qt {

QtEventLoop::QtEventLoop() {
    clock_.start();
}

void QtEventLoop::pump() {
    QCoreApplication::processEvents();
}

void QtEventLoop::sleep_ms(int ms) {
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

int QtEventLoop::pass_until_event(int max_ms) {
    return handle_events_for_up_to(max_ms);
}

std::int64_t QtEventLoop::now_ms() const {
    return clock_.elapsed();
}

}  // namespace quillon::platform::qt
