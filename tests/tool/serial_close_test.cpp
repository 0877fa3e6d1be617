#include "link/serial_close.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/com_port_names.h"
#include "platform/handed_output.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "tool/tool.h"

// What the tool has written to a serial port must reach the unit although the port closes
// right after it: at the end of a run, for _ST, and when the operator picks another COM port.
// The line is slow and, as on a real UART, the system holds about 4 KB between the port and
// the line, so that the bytes are out of the port's own buffer long before they have left.
namespace quillon::app {
namespace {

// The devices the tool opens for COM1 and COM2 on this system.
const std::string kCom1 = *link::ComPortNames().device(1);
const std::string kCom2 = *link::ComPortNames().device(2);
constexpr std::size_t kUartQueue = 4096;
constexpr int kBaud = 9600;  // 0.96 bytes a millisecond

// Longer than the line carries in the 100 ms that _SC waits after it.
std::string long_text() {
    std::string text;
    for (int i = 0; i < 190; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    return text;
}

std::vector<unsigned char> raw_file() {
    std::vector<unsigned char> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>('a' + i % 26);  // no line end: no answer
    }
    return bytes;
}

class SerialCloseTest : public ::testing::Test {
  public:
    SerialCloseTest() {
        unit.echo = false;
        unit.silent = true;  // only what the tool sends crosses the line
        platform.serial().add_device(kCom1, &unit);
        platform.serial().add_device(kCom2, &unit);
        platform.serial().set_system_output_queue(kUartQueue);
        tool.emplace(platform, platform.op(), window);
        platform.serial().set_line_settings({kBaud, 8, platform::Parity::none, 1});
    }

    void SetUp() override { ASSERT_TRUE(platform.serial().open(kCom1).ok); }

    void run(const std::string& text) {
        const std::string path =
            scratch.file("close.sld", std::vector<unsigned char>(text.begin(), text.end()));
        tool->run_script_file(path);
    }
    // For `for_ms` from now, the unit holds CTS low for the first `low_ms` of every
    // `period_ms`.
    void hold_cts_low(std::int64_t period_ms, std::int64_t low_ms, std::int64_t for_ms) {
        const std::int64_t now = platform.loop().now_ms();
        for (std::int64_t at = now; at < now + for_ms; at += period_ms) {
            platform.loop().at_world(at, [this] { platform.serial().set_cts(false); });
            platform.loop().at_world(at + low_ms, [this] { platform.serial().set_cts(true); });
        }
    }
    // What the unit on the first port has taken in.
    std::string received() {
        const auto& bytes = platform.serial().unit(kCom1)->received();
        return {bytes.begin(), bytes.end()};
    }

    sim::UnitOptions unit;
    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    std::optional<Tool> tool;
    sim::TempDir scratch;
};

struct CloseCase {
    const char* name;
    std::function<std::string(SerialCloseTest&)> script;
    // What closes the port after the script.
    std::function<void(SerialCloseTest&)> then;
    std::function<std::string()> expected;

    friend void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }
};

class SerialCloseCaseTest : public SerialCloseTest,
                            public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SerialCloseCaseTest, WhatWasWrittenReachesTheUnitBeforeThePortCloses) {
    const CloseCase& c = GetParam();
    run(c.script(*this));
    c.then(*this);
    EXPECT_EQ(received(), c.expected());
}

const auto end_of_run = [](SerialCloseTest& test) { test.tool.reset(); };

INSTANTIATE_TEST_SUITE_P(
    Closes, SerialCloseCaseTest,
    ::testing::Values(
        CloseCase{"text_as_the_last_line_of_a_run",
                  [](SerialCloseTest&) { return "_SC \"" + long_text() + "\"\n"; }, end_of_run,
                  [] { return long_text() + "\r"; }},
        CloseCase{"text_before_a_restart",
                  [](SerialCloseTest&) { return "_SC \"" + long_text() + "\"\n_ST \"RESET^M\"\n"; },
                  end_of_run, [] { return long_text() + "\rRESET\r\r"; }},
        CloseCase{"text_before_the_operator_picks_another_port",
                  [](SerialCloseTest&) { return "_SC \"" + long_text() + "\"\n"; },
                  [](SerialCloseTest& test) { test.tool->serial_ports().select_com(2); },
                  [] { return long_text() + "\r"; }},
        // Each block of a raw send waits until it has left, the last one too.
        CloseCase{"raw_send_as_the_last_line_of_a_run",
                  [](SerialCloseTest& test) {
                      return "_LF " + test.scratch.file("raw.bin", raw_file()) + "\n_LD\n";
                  },
                  end_of_run,
                  [] {
                      const auto bytes = raw_file();
                      return std::string(bytes.begin(), bytes.end());
                  }}),
    sim::CaseName{});

// An adapter that the system does not count (as a pseudo-terminal counts nothing it holds)
// still holds 4 s of the raw send when the load ends; the texts after it wait behind it in
// the system's queue. The close sees only those few bytes, yet it waits for the line time of
// everything it handed on.
TEST_F(SerialCloseTest, BytesAnAdapterHoldsUncountedAreWaitedForToo) {
    platform.serial().set_uncounted_output_queue(kUartQueue);
    run("_LF " + scratch.file("raw.bin", raw_file()) + "\n_LD\n_SC \"ONE\"\n_SC \"TWO\"\n");

    tool.reset();

    const auto bytes = raw_file();
    const std::string expected = std::string(bytes.begin(), bytes.end()) + "ONE\rTWO\r";
    const std::string got = received();
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size()
                                 << " bytes arrived, the last ones \""
                                 << got.substr(got.size() - std::min<std::size_t>(got.size(), 8))
                                 << "\"";
}

// A unit that takes a whole file at once whatever the baud rate (a USB unit), and then stops
// reading: the close does not wait for the line time of the file, only for what a system
// may hold unseen.
TEST(SerialCloseFastDeviceTest, AFileTakenAtOnceDoesNotMakeTheCloseWaitForItsLineTime) {
    class FastDevicePort : public sim::FakeSerialPort {
      public:
        explicit FastDevicePort(sim::SimEventLoop& loop) : FakeSerialPort(loop) {}
        void takes_at_once(std::size_t bytes) { note_handed_to_system(bytes); }
    };
    sim::SimEventLoop loop;
    FastDevicePort port(loop);
    port.add_device(kCom1);
    port.set_line_settings({kBaud, 8, platform::Parity::none, 1});
    ASSERT_TRUE(port.open(kCom1).ok);
    port.takes_at_once(256 * 1024);  // 273 s at 9600 baud
    port.stall_output(true);
    ASSERT_TRUE(port.write(std::string(10, 'x')));
    const std::int64_t start = loop.now_ms();

    link::close_serial(port, loop);

    const std::int64_t most_held_ms =
        platform::line_time_ms(port.line_settings(), platform::HandedOutput::kMostHeldUncounted);
    EXPECT_LE(
        loop.now_ms() - start,
        most_held_ms + platform::line_time_ms(port.line_settings(), 10) + link::kCloseMarginMs + 1);
    EXPECT_GE(loop.now_ms() - start, most_held_ms);
}

TEST_F(SerialCloseTest, ALineThatTakesNothingIsGivenTheTimeOfThePendingBytesAndASecond) {
    platform.serial().stall_output(true);
    ASSERT_TRUE(platform.serial().write(std::string(960, 'x')));  // 1000 ms at 9600 baud
    const std::int64_t start = platform.loop().now_ms();

    tool.reset();

    EXPECT_EQ(platform.loop().now_ms() - start, 1000 + link::kCloseMarginMs);
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(platform.serial().out_used(), 0u);
    EXPECT_EQ(received(), "");
}

// A unit that lets the line move only now and then (CTS raised 200 ms of every 600 ms): the
// bytes take three times their line time, and the close waits while they keep moving.
TEST_F(SerialCloseTest, ALineThatKeepsMovingSlowlyIsWaitedForUntilItsLastByte) {
    ASSERT_TRUE(platform.serial().write(std::string(960, 'x')));  // 1000 ms at 9600 baud
    hold_cts_low(600, 400, 10'000);
    platform.loop().sleep_ms(1);

    tool.reset();

    EXPECT_EQ(received(), std::string(960, 'x'));
}

// The wait has an end even for a unit that takes a byte now and then.
TEST_F(SerialCloseTest, ALineThatTricklesIsGivenThreeTimesTheTimeOfThePendingBytesAtMost) {
    ASSERT_TRUE(platform.serial().write(std::string(960, 'x')));  // 1000 ms at 9600 baud
    hold_cts_low(200, 199, 60'000);
    platform.loop().sleep_ms(1);
    const std::int64_t start = platform.loop().now_ms();

    tool.reset();

    EXPECT_LE(platform.loop().now_ms() - start,
              link::kCloseWaitCap * (1000 + link::kCloseMarginMs));
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_LT(received().size(), 960u);
}

TEST_F(SerialCloseTest, AStopAskedForClosesWithoutWaiting) {
    platform.serial().stall_output(true);
    ASSERT_TRUE(platform.serial().write(std::string(960, 'x')));
    tool->request_stop();
    const std::int64_t start = platform.loop().now_ms();

    tool.reset();

    EXPECT_EQ(platform.loop().now_ms(), start);
    EXPECT_FALSE(platform.serial().is_open());
}

TEST_F(SerialCloseTest, ADeviceThatHasGoneIsClosedAtOnce) {
    platform.serial().stall_output(true);
    ASSERT_TRUE(platform.serial().write(std::string(960, 'x')));
    const std::int64_t start = platform.loop().now_ms();

    platform.serial().add_device(kCom1, nullptr, platform::PortPresence::absent);
    link::close_serial(platform.serial(), platform.loop());

    EXPECT_EQ(platform.loop().now_ms(), start);
}

}  // namespace
}  // namespace quillon::app
