#include "cli/production/station_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/production/serial_probe.h"
#include "cli/production/tcp_probe.h"
#include "tests/support/sim_platform.h"

namespace quillon::cli::production {
namespace {

constexpr const char* kDevice = "/dev/ttyUSB0";
constexpr const char* kHost = "127.0.0.1";
constexpr int kPort = 3000;

// A station's place stepped as the station's loop steps it, in virtual time; the runs it
// starts are only counted, and end when the test says.
class StationPortTest : public ::testing::Test {
  protected:
    void use(UnitProbe& probe) {
        port_ = std::make_unique<StationPort>(
            probe, [this] { return platform_.loop().now_ms(); }, [this] { ++runs_; });
    }
    // `ms` of the station's loop: a pump, a step, and 20 ms of waiting for the runs' output.
    void pass(std::int64_t ms) {
        const std::int64_t until = platform_.loop().now_ms() + ms;
        while (platform_.loop().now_ms() < until) {
            platform_.loop().pump();
            port_->step();
            platform_.loop().sleep_ms(20);
        }
    }
    // Steps until the place has started a run, for at most `ms`.
    bool run_started_within(std::int64_t ms) {
        const int before = runs_;
        const std::int64_t until = platform_.loop().now_ms() + ms;
        while (runs_ == before && platform_.loop().now_ms() < until) {
            pass(20);
        }
        return runs_ > before;
    }

    sim::SimPlatform platform_;
    std::unique_ptr<StationPort> port_;
    int runs_ = 0;
};

class SerialStationPortTest : public StationPortTest {
  protected:
    SerialStationPortTest() { use(probe_); }

    SerialProbe probe_{platform_.serial(), platform_.loop(), kDevice, PromptChars{}};
};

TEST_F(SerialStationPortTest, WaitsWhileNoDeviceIsThereOrNoUnitAnswersOnIt) {
    pass(5000);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(port_->phase(), StationPort::Phase::waiting);
    EXPECT_NE(port_->activity().find("waiting for a unit"), std::string::npos);

    sim::UnitOptions silent;
    silent.silent = true;
    platform_.serial().add_device(kDevice, &silent);
    pass(5000);
    EXPECT_EQ(runs_, 0);
    EXPECT_NE(port_->activity().find("no answer"), std::string::npos) << port_->activity();
}

TEST_F(SerialStationPortTest, RunsAUnitThatAnswersAndNeverAgainWhileItStays) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    ASSERT_TRUE(run_started_within(1500));
    EXPECT_EQ(port_->phase(), StationPort::Phase::running);
    // The run opens the device itself.
    EXPECT_FALSE(platform_.serial().is_open());
    pass(20000);  // a run of 20 s
    port_->run_ended();

    pass(60000);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(port_->phase(), StationPort::Phase::watching);
    EXPECT_EQ(port_->activity(), "waiting for the unit to go");
    // It was asked all along: a CR each second.
    EXPECT_GE(platform_.serial().unit(kDevice)->received().size(), 55u);
}

TEST_F(SerialStationPortTest, RunsTheNextUnitOnceTheDeviceOfTheLastOneWentAway) {
    sim::UnitOptions first;
    first.drop_after_bytes = 4;  // goes away during the fourth CR the station sends it
    platform_.serial().add_device(kDevice, &first);
    ASSERT_TRUE(run_started_within(1500));
    port_->run_ended();
    pass(10000);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(port_->phase(), StationPort::Phase::waiting);

    const sim::UnitOptions second;
    platform_.serial().add_device(kDevice, &second);
    EXPECT_TRUE(run_started_within(1500));
    EXPECT_EQ(runs_, 2);
}

TEST_F(SerialStationPortTest, AUnitThatStopsAnsweringHasGoneAfterThreeSeconds) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    unit.mute_after_header = true;
    platform_.serial().add_device(kDevice, &unit);
    ASSERT_TRUE(run_started_within(1500));
    port_->run_ended();
    pass(5000);

    // The device stays (a fixed cable) but the unit on it says nothing any more.
    // Its last answer came up to a second before; three seconds after that, it has gone.
    platform_.serial().unit(kDevice)->receive(std::string_view("LF 1000 0 0 V1\r"));
    pass(1900);
    EXPECT_EQ(port_->phase(), StationPort::Phase::watching);
    pass(2100);
    EXPECT_EQ(port_->phase(), StationPort::Phase::waiting);
    // Silent, it is no unit to load either.
    pass(5000);
    EXPECT_EQ(runs_, 1);
}

TEST_F(SerialStationPortTest, ADeviceHeldByAnotherProgramKeepsTheUnitThere) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    ASSERT_TRUE(run_started_within(1500));
    port_->run_ended();
    platform_.serial().add_device(kDevice, &unit, platform::PortPresence::in_use);
    pass(20000);
    EXPECT_EQ(port_->phase(), StationPort::Phase::watching);
    EXPECT_EQ(runs_, 1);
}

TEST_F(SerialStationPortTest, StopsAtOnceWhileWaitingAndAfterTheRunWhileRunning) {
    port_->stop();
    EXPECT_EQ(port_->phase(), StationPort::Phase::stopped);
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    pass(3000);
    EXPECT_EQ(runs_, 0);
    EXPECT_FALSE(platform_.serial().is_open());
}

TEST_F(SerialStationPortTest, ARunInProgressEndsBeforeThePlaceStops) {
    const sim::UnitOptions unit;
    platform_.serial().add_device(kDevice, &unit);
    ASSERT_TRUE(run_started_within(1500));
    port_->stop();
    EXPECT_EQ(port_->phase(), StationPort::Phase::running);
    port_->run_ended();
    EXPECT_EQ(port_->phase(), StationPort::Phase::stopped);
    pass(3000);
    EXPECT_FALSE(platform_.serial().is_open());
}

class TcpStationPortTest : public StationPortTest {
  protected:
    TcpStationPortTest() { use(probe_); }

    TcpProbe probe_{platform_.socket(), platform_.loop(), kHost, kPort, PromptChars{}};
};

TEST_F(TcpStationPortTest, RunsAUnitThatAcceptsAndAnswersAndTheNextOnceTheConnectionClosed) {
    pass(3000);  // nothing listens there yet
    EXPECT_EQ(runs_, 0);

    sim::UnitOptions unit;
    unit.echo = false;
    platform_.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts, &unit);
    ASSERT_TRUE(run_started_within(1500));
    EXPECT_FALSE(platform_.socket().is_connected());  // the run connects itself
    port_->run_ended();
    pass(20000);
    EXPECT_EQ(runs_, 1);
    EXPECT_TRUE(platform_.socket().is_connected());

    // The unit is switched off: its connection closes, and it refuses the next.
    platform_.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::refuses);
    platform_.socket().drop();
    pass(3000);
    EXPECT_EQ(port_->phase(), StationPort::Phase::waiting);
    EXPECT_EQ(runs_, 1);

    platform_.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts, &unit);
    EXPECT_TRUE(run_started_within(1500));
}

TEST_F(TcpStationPortTest, NeitherAConnectionThatNeverComesNorASilentUnitIsAUnitThere) {
    platform_.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::never_answers);
    pass(10000);
    EXPECT_EQ(runs_, 0);
    EXPECT_NE(port_->activity().find("no connection"), std::string::npos) << port_->activity();

    sim::UnitOptions silent;
    silent.silent = true;
    platform_.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts, &silent);
    pass(10000);
    EXPECT_EQ(runs_, 0);
    EXPECT_NE(port_->activity().find("no answer"), std::string::npos) << port_->activity();
}

}  // namespace
}  // namespace quillon::cli::production
