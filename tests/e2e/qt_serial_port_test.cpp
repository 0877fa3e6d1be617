#include "platform/qt/qt_serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "link/serial_close.h"
#include "link/string_wait.h"
#include "platform/qt/qt_event_loop.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using platform::PortPresence;
using platform::SerialPort;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The serial port adapter on a pseudo-terminal served by the simulated unit.
class QtSerialPortTest : public ::testing::Test {
  protected:
    void start_unit(const QStringList& options) {
        unit_.emplace(QStringList{"--pty"} + options);
        ASSERT_TRUE(unit_->started());
        device_ = unit_->first_line();
        const platform::OpenResult opened = port_.open(device_);
        ASSERT_TRUE(opened.ok) << opened.error;
    }

    platform::qt::QtEventLoop loop_;
    platform::qt::QtSerialPort port_;
    std::optional<UnitSimProcess> unit_;
    std::string device_;
};

TEST_F(QtSerialPortTest, RefusesWholeABlockLargerThanTheFreeOutputBuffer) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--no-echo", "--silent"}));
    ASSERT_EQ(port_.out_free(), SerialPort::kOutputBufferSize);

    EXPECT_FALSE(port_.write(std::string(SerialPort::kOutputBufferSize + 1, 'x')));
    EXPECT_EQ(port_.out_used(), 0u);

    const std::string fits(SerialPort::kOutputBufferSize, 'y');
    EXPECT_TRUE(port_.write(fits));
    // Had any of the refused block gone out, it would have arrived first.
    EXPECT_TRUE(unit_->wait_for_recorded(fits, 3000));
}

TEST_F(QtSerialPortTest, PseudoTerminalCountsAsHavingItsModemLinesRaised) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    EXPECT_TRUE(port_.cts());
    EXPECT_TRUE(port_.dcd());
    // The failed query of the lines leaves the port working.
    EXPECT_TRUE(port_.is_open());
    ASSERT_TRUE(port_.write("VER\r"));
    EXPECT_TRUE(link::wait_for_string(port_, loop_, "#", 40));
}

TEST_F(QtSerialPortTest, ProbeAndOpenTellFreeBusyAndMissingDevices) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    platform::qt::QtSerialPort other;
    EXPECT_EQ(port_.probe(device_), PortPresence::in_use) << "the device this port holds";
    EXPECT_EQ(other.probe(device_), PortPresence::in_use) << "held by another port";

    const platform::OpenResult busy = other.open(device_);
    EXPECT_FALSE(busy.ok);
    EXPECT_TRUE(busy.in_use);
    EXPECT_THAT(busy.error, Not(IsEmpty()));

    link::close_serial(port_, loop_);
    EXPECT_EQ(other.probe(device_), PortPresence::available);
    EXPECT_TRUE(other.open(device_).ok);
    EXPECT_TRUE(other.is_open());

    const std::string missing = "/dev/quillon-no-such-port";
    EXPECT_EQ(other.probe(missing), PortPresence::absent);
    EXPECT_TRUE(other.is_open()) << "a probe leaves the open port alone";
    const platform::OpenResult absent = port_.open(missing);
    EXPECT_FALSE(absent.ok);
    EXPECT_FALSE(absent.in_use);
    EXPECT_THAT(absent.error, Not(IsEmpty()));
}

// A unit that reads at the line rate keeps the terminal busy: the second block waits in the
// port's own buffer while the first crosses the line, and a close must not throw it away.
TEST_F(QtSerialPortTest, CloseLetsWhatWaitsInThePortReachAUnitThatReadsSlowly) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--no-echo", "--silent", "--line-rate", "57600"}));
    const std::string first(4000, 'a');  // 0.7 s on the line
    ASSERT_TRUE(port_.write(first));
    handle_events_for(100);
    // As much as the port's own buffer takes now: how much of the first block the system has
    // taken meanwhile depends on the machine.
    const std::string second(port_.out_free(), 'b');
    ASSERT_GT(second.size(), 0u);
    ASSERT_TRUE(port_.write(second));
    ASSERT_GT(port_.out_used(), 0u) << "the line took the second block at once";

    link::close_serial(port_, loop_);

    EXPECT_TRUE(unit_->wait_for_recorded(first + second, 5000))
        << unit_->recorded().size() << " bytes arrived";
}

struct StuckCloseCase {
    const char* name;
    bool stop_asked;
    std::int64_t at_least_ms;
    std::int64_t below_ms;

    friend void PrintTo(const StuckCloseCase& c, std::ostream* out) { *out << c.name; }
};

class QtSerialPortStuckCloseTest : public QtSerialPortTest,
                                   public ::testing::WithParamInterface<StuckCloseCase> {};

// At 300 baud the unit takes 30 bytes a second: what the port holds cannot leave in time. The
// close gives it the time its own line rate needs for it (4000 bytes at 115200 baud: 347 ms)
// and a second, or nothing when a stop has been asked for.
TEST_P(QtSerialPortStuckCloseTest, CloseGivesUpOnBytesThatCannotLeaveInTime) {
    const StuckCloseCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_unit({"--no-echo", "--silent", "--line-rate", "300"}));
    port_.set_line_settings({115200, 8, platform::Parity::none, 1});
    ASSERT_TRUE(port_.write(std::string(600, 'a')));
    handle_events_for(100);
    ASSERT_TRUE(port_.write(std::string(4000, 'b')));
    ASSERT_GT(port_.out_used(), 0u);
    QElapsedTimer clock;
    clock.start();

    link::close_serial(port_, loop_, [&c] { return c.stop_asked; });

    EXPECT_GE(clock.elapsed(), c.at_least_ms);
    EXPECT_LT(clock.elapsed(), c.below_ms);
    EXPECT_FALSE(port_.is_open());
}

INSTANTIATE_TEST_SUITE_P(Closes, QtSerialPortStuckCloseTest,
                         ::testing::Values(StuckCloseCase{"bounded", false, 1340, 1900},
                                           StuckCloseCase{"stop_asked", true, 0, 100}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quillon::e2e
