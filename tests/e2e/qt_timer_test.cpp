#include "platform/qt/qt_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "tests/e2e/event_wait.h"

namespace quillon::e2e {
namespace {

// The command time-out is re-armed with each command: enabling a running timer must start
// its count anew, and its handler runs only when the thread handles events.
TEST(QtTimerTest, EnablingARunningTimerStartsItsCountAnew) {
    platform::qt::QtTimer timer;
    int fired = 0;
    timer.on_timeout([&] { ++fired; });
    timer.set_interval(400);

    timer.set_enabled(true);
    QThread::msleep(300);
    timer.set_enabled(true);
    QThread::msleep(200);  // 500 ms after the first start, 200 ms after the second
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);

    QThread::msleep(300);
    EXPECT_EQ(fired, 0) << "only while events are handled";
    EXPECT_TRUE(wait_until([&] { return fired == 1; }, 1000));

    timer.set_enabled(false);
    handle_events_for(500);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.enabled());
}

}  // namespace
}  // namespace quillon::e2e
