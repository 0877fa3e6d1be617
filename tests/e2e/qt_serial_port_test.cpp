#include "platform/qt/qt_serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using platform::PortPresence;
using platform::SerialPort;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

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

TEST_F(QtSerialPortTest, StringWaitLeavesTheBytesAfterTheMatchToTheHandlers) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    bool waiting = false;
    bool delivered_during_wait = false;
    std::string delivered;
    port_.add_data_handler([&](std::span<const std::uint8_t> bytes) {
        delivered_during_wait = delivered_during_wait || waiting;
        delivered += text_of(bytes);
    });

    // The unit answers "VER\r\n" (its echo), then "1.05\r\n#" in one piece.
    ASSERT_TRUE(port_.write("VER\r"));
    waiting = true;
    EXPECT_TRUE(port_.wait_for_string("1.0", 40));
    waiting = false;

    EXPECT_FALSE(delivered_during_wait);
    EXPECT_TRUE(wait_until([&] { return delivered.ends_with('#'); }, 2000));
    EXPECT_EQ(delivered, "5\r\n#");
}

// A handler may detach itself, or another one, while the bytes are being handed round.
TEST_F(QtSerialPortTest, EveryHandlerGetsTheSameBytesAndADetachedOneNoMore) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    std::string first, leaving, dismissed, last;
    SerialPort::HandlerId leaving_id = 0;
    SerialPort::HandlerId dismissed_id = 0;
    port_.add_data_handler([&](std::span<const std::uint8_t> bytes) { first += text_of(bytes); });
    leaving_id = port_.add_data_handler([&](std::span<const std::uint8_t> bytes) {
        leaving += text_of(bytes);
        port_.remove_data_handler(leaving_id);
        port_.remove_data_handler(dismissed_id);
    });
    dismissed_id = port_.add_data_handler(
        [&](std::span<const std::uint8_t> bytes) { dismissed += text_of(bytes); });
    port_.add_data_handler([&](std::span<const std::uint8_t> bytes) { last += text_of(bytes); });

    ASSERT_TRUE(port_.write("VER\r"));
    ASSERT_TRUE(wait_until([&] { return first.ends_with('#'); }, 2000));
    ASSERT_TRUE(port_.write("VER\r"));
    // Both answers: the first may have come in pieces, so the wait counts the prompts.
    ASSERT_TRUE(wait_until([&] { return std::count(first.begin(), first.end(), '#') == 2; }, 2000));

    EXPECT_EQ(first, "VER\r\n1.05\r\n#VER\r\n1.05\r\n#");
    EXPECT_EQ(last, first);
    // The one that left got the first arrival only; the one it dismissed got nothing.
    EXPECT_THAT(leaving, Not(IsEmpty()));
    EXPECT_THAT(first, StartsWith(leaving));
    EXPECT_LT(leaving.size(), first.size());
    EXPECT_THAT(dismissed, IsEmpty());
}

TEST_F(QtSerialPortTest, ProcessCommunicationsDeliversWithoutTheEventLoop) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    std::string delivered;
    port_.add_data_handler(
        [&](std::span<const std::uint8_t> bytes) { delivered += text_of(bytes); });

    ASSERT_TRUE(port_.write("VER\r"));
    QElapsedTimer clock;
    clock.start();
    while (!delivered.ends_with('#') && clock.elapsed() < 2000) {
        QThread::msleep(10);  // no event is handled meanwhile
        port_.process_communications();
    }

    EXPECT_EQ(delivered, "VER\r\n1.05\r\n#");
}

TEST_F(QtSerialPortTest, FlushInDiscardsWhatWasNotDeliveredYet) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    std::string delivered;
    port_.add_data_handler(
        [&](std::span<const std::uint8_t> bytes) { delivered += text_of(bytes); });

    ASSERT_TRUE(port_.write("VER\r"));
    QThread::msleep(500);  // the answer arrives meanwhile, and no event is handled
    port_.flush_in();
    handle_events_for(200);

    EXPECT_THAT(delivered, IsEmpty());
}

TEST_F(QtSerialPortTest, PseudoTerminalCountsAsHavingItsModemLinesRaised) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));
    EXPECT_TRUE(port_.cts());
    EXPECT_TRUE(port_.dcd());
    // The failed query of the lines leaves the port working.
    EXPECT_TRUE(port_.is_open());
    ASSERT_TRUE(port_.write("VER\r"));
    EXPECT_TRUE(port_.wait_for_string("#", 40));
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

    port_.close();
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

TEST_F(QtSerialPortTest, ClosesWhenTheDeviceGoesAway) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--drop-after", "2"}));
    ASSERT_TRUE(port_.write("VER\r"));

    EXPECT_TRUE(wait_until([&] { return !port_.is_open(); }, 3000));
    EXPECT_TRUE(unit_->wait_for_exit(3000));
    EXPECT_EQ(unit_->exit_code(), 0);
}

// A unit that reads at the line rate keeps the terminal busy: the second block waits in the
// port's own buffer while the first crosses the line, and a close must not throw it away.
TEST_F(QtSerialPortTest, CloseLetsWhatWaitsInThePortReachAUnitThatReadsSlowly) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--no-echo", "--silent", "--line-rate", "57600"}));
    const std::string first(4000, 'a');  // 0.7 s on the line
    const std::string second(4000, 'b');
    ASSERT_TRUE(port_.write(first));
    handle_events_for(100);
    ASSERT_TRUE(port_.write(second));
    ASSERT_GT(port_.out_used(), 0u) << "the line took the second block at once";

    port_.close();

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
    port_.set_close_abort([&c] { return c.stop_asked; });
    ASSERT_TRUE(port_.write(std::string(600, 'a')));
    handle_events_for(100);
    ASSERT_TRUE(port_.write(std::string(4000, 'b')));
    ASSERT_GT(port_.out_used(), 0u);
    QElapsedTimer clock;
    clock.start();

    port_.close();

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
