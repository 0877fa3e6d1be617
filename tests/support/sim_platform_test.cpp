/*
 * Checks the simulated world that other tests stand on: the virtual clock, the timer, the serial
 * port and the socket. Time moves when a test sleeps, runs or passes the loop, so delays are exact
 * and cost no real waiting. The loop and timer tests build a bare loop, while the port and socket
 * tests take their device from a SimPlatform, whose loop drives it.
 */
#include "tests/support/sim_platform.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace quillon::sim {
namespace {

TEST(SimEventLoop, EventsRunOnlyWhenPumpedAndWorldTasksWhileSleeping) {
    SimEventLoop loop;
    std::string order;
    loop.post(5, [&] { order += "e"; });
    loop.at_world(5, [&] { order += "w"; });
    // Both tasks fall due at 5, inside this sleep, yet just the world task runs. The event waits
    // for pump(), which gives "we" although the event was posted first.
    loop.sleep_ms(10);
    EXPECT_EQ(order, "w");
    loop.pump();
    EXPECT_EQ(order, "we");
    EXPECT_EQ(loop.now_ms(), 10);
}

// A wait's passes must end at the same millisecond as one pass per millisecond would: when an
// event falls due or the world moves, and never before one millisecond.
struct PassCase {
    const char* name;
    int max_ms;
    // Both times are absolute on the virtual clock, not delays: the test starts its wait at 100,
    // so an event at 130 ends it after 30 ms.
    std::int64_t event_at;  // 0: none
    std::int64_t world_at;  // 0: none
    int passed;
};

class SimPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(SimPassTest, EndsWhenAnEventFallsDueOrTheWorldMoves) {
    const PassCase& c = GetParam();
    SimEventLoop loop;
    // Starting at 100 leaves room for a time already past: the case with an event at 90 still has
    // to pass 1 ms, or a waiting loop could spin without time moving.
    loop.sleep_ms(100);
    bool event_ran = false;
    if (c.event_at != 0) {
        loop.post(c.event_at, [&] { event_ran = true; });
    }
    if (c.world_at != 0) {
        loop.at_world(c.world_at, [] {});
    }
    EXPECT_EQ(loop.pass_until_event(c.max_ms), c.passed);
    EXPECT_EQ(loop.now_ms(), 100 + c.passed);
    EXPECT_FALSE(event_ran) << "events run in pump() only";
}

INSTANTIATE_TEST_SUITE_P(Passes, SimPassTest,
                         ::testing::Values(PassCase{"NothingHappens", 500, 0, 0, 500},
                                           PassCase{"EventFallsDue", 500, 130, 0, 30},
                                           PassCase{"EventAlreadyDueStillTakesAMillisecond", 500,
                                                    90, 0, 1},
                                           PassCase{"WorldTaskRuns", 500, 0, 142, 42},
                                           PassCase{"EventAfterTheLimit", 20, 300, 0, 20},
                                           PassCase{"OneMillisecond", 1, 0, 0, 1}),
                         CaseName{});

TEST(SimTimer, FiresOnlyInsideAPumpAndRestartsWhenEnabledAgain) {
    SimEventLoop loop;
    SimTimer timer(loop);
    int fired = 0;
    timer.on_timeout([&] { ++fired; });
    timer.set_interval(100);
    timer.set_enabled(true);
    loop.sleep_ms(150);
    EXPECT_EQ(fired, 0);
    loop.pump();
    EXPECT_EQ(fired, 1);
    loop.run_for(60);  // the next tick counts from the late one at 150
    EXPECT_EQ(fired, 1);
    timer.set_enabled(true);  // a restart: the count begins again
    // The restart came at 210, so the tick is due at 310 and this run stops at 309. That is past
    // 250, where the old count would have fired.
    loop.run_for(99);
    EXPECT_EQ(fired, 1);
    loop.run_for(1);
    EXPECT_EQ(fired, 2);
    timer.set_enabled(false);
    loop.run_for(500);
    EXPECT_EQ(fired, 2);
}

TEST(FakeSerialPort, DrainsAtTheLineRateOnlyWhileCtsIsRaised) {
    SimPlatform platform;
    auto& port = platform.serial();
    port.add_device("COM");
    ASSERT_TRUE(port.open("COM").ok);
    ASSERT_TRUE(port.write(std::string(2000, 'a')));
    // With 2000 bytes queued this write would bring the total to 4097. The count below stays at
    // 2000, so a refused write leaves nothing behind.
    EXPECT_FALSE(port.write(std::string(2097, 'b')));  // refused whole, not split
    EXPECT_EQ(port.out_used(), 2000u);
    port.set_cts(false);
    platform.loop().run_for(1000);
    EXPECT_EQ(port.out_used(), 2000u);
    port.set_cts(true);
    // At the rate given below, 2000 bytes need 2000 / 3.84, about 520.8 ms, which whole
    // milliseconds round up to 521.
    int ms = 0;
    while (port.out_used() > 0) {
        platform.loop().sleep_ms(1);
        ++ms;
    }
    // 38400 baud with 10 bits a byte: 3.84 bytes a millisecond.
    EXPECT_NEAR(ms, 521, 2);
    EXPECT_EQ(port.transmitted(), std::string(2000, 'a'));
}

TEST(FakeSerialPort, ProbeSeesItsOwnOpenDeviceAsInUse) {
    SimPlatform platform;
    auto& port = platform.serial();
    port.add_device("A");
    // Registered as in use from the start, so opening it fails with in_use set although this test
    // did not open it before.
    port.add_device("B", nullptr, platform::PortPresence::in_use);
    EXPECT_EQ(port.probe("A"), platform::PortPresence::available);
    EXPECT_EQ(port.probe("missing"), platform::PortPresence::absent);
    ASSERT_TRUE(port.open("A").ok);
    EXPECT_EQ(port.probe("A"), platform::PortPresence::in_use);
    const auto busy = port.open("B");
    EXPECT_FALSE(busy.ok);
    EXPECT_TRUE(busy.in_use);
}

TEST(FakeSocket, ConnectsRefusesOrNeverAnswers) {
    SimPlatform platform;
    auto& socket = platform.socket();
    socket.add_peer("127.0.0.1", 1, FakeSocket::PeerKind::accepts);
    socket.add_peer("127.0.0.1", 2, FakeSocket::PeerKind::refuses);
    socket.add_peer("127.0.0.1", 3, FakeSocket::PeerKind::never_answers);
    int connected = 0;
    std::vector<platform::SocketError> errors;
    socket.on_connected([&] { ++connected; });
    socket.on_error([&](platform::SocketError kind, int) { errors.push_back(kind); });

    socket.connect_to("127.0.0.1", 1);
    platform.loop().run_for(100);
    EXPECT_TRUE(socket.is_connected());
    EXPECT_EQ(connected, 1);

    // The socket is still connected to port 1 here; the check below shows that a refused attempt
    // does not leave the old connection standing.
    socket.connect_to("127.0.0.1", 2);
    platform.loop().run_for(100);
    EXPECT_FALSE(socket.is_connected());
    EXPECT_EQ(errors, std::vector<platform::SocketError>{platform::SocketError::refused});

    // Silence raises neither callback: after 10 s of virtual time the counts still hold one error
    // and one connection from the attempts before.
    socket.connect_to("127.0.0.1", 3);
    platform.loop().run_for(10000);
    EXPECT_FALSE(socket.is_connected());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(connected, 1);
}

}  // namespace
}  // namespace quillon::sim
