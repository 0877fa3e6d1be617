#include "platform/qt/qt_event_loop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

namespace quillon::e2e {
namespace {

// The passes of a wait sleep until something happens instead of waking every millisecond, but
// they must still count the clock and wake for the unit's data, timers and the operator.
TEST(QtEventLoopTest, APassLastsUntilAnEventOrItsTimeIsUp) {
    platform::qt::QtEventLoop loop;
    QElapsedTimer clock;

    clock.start();
    const int idle = loop.pass_until_event(40);
    EXPECT_GE(idle, 1);
    EXPECT_LE(idle, 40);
    EXPECT_GE(clock.elapsed(), idle) << "a pass never counts more than the time that passed";

    bool fired = false;
    QTimer::singleShot(30, [&] { fired = true; });
    clock.restart();
    int passed = 0;
    while (!fired && passed < 5000) {
        passed += loop.pass_until_event(5000 - passed);
    }
    EXPECT_TRUE(fired) << "the timer's event is handled inside the passes";
    EXPECT_LT(passed, 5000) << "the passes ended soon after the event, not at their limit";
    EXPECT_GE(passed, 25);
    EXPECT_GE(clock.elapsed(), passed);
}

TEST(QtEventLoopTest, EventsFasterThanAMillisecondStillCostAMillisecondAPass) {
    platform::qt::QtEventLoop loop;
    QTimer busy;
    busy.start(0);  // an event in every pass of the event loop
    QElapsedTimer clock;
    clock.start();
    // A busy machine may take the thread away in the middle of a pass: that pass then counts
    // the milliseconds it really lasted, never fewer than one.
    int counted = 0;
    for (int pass = 0; pass < 20; ++pass) {
        const int passed = loop.pass_until_event(100);
        EXPECT_GE(passed, 1);
        counted += passed;
    }
    EXPECT_GE(clock.elapsed(), 20) << "the passes did not spin";
    EXPECT_LE(counted, clock.elapsed()) << "a pass never counts more than the time that passed";
    EXPECT_LT(counted, 20 * 100) << "the passes ended at the events, not at their limit";
}

}  // namespace
}  // namespace quillon::e2e
