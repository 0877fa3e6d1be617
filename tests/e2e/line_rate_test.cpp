#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/presenters/progress_presenter.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_serial_port.h"
#include "script_engine/script_messages.h"
#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_operator.h"
#include "tool/tool.h"

// The simulated unit on a pseudo-terminal that carries bytes at a serial line's rate, so that
// the tool's output queue fills and drains as on a real line.
namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;

constexpr int kRunLimitMs = 60000;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// At 19200 baud the line carries 1920 bytes a second, either way.
TEST(UnitSimLineRateTest, BytesCrossNoFasterThanTheLineBothWays) {
    UnitSimProcess unit({"--pty", "--no-echo", "--long-reply", "1920", "--line-rate", "19200"});
    ASSERT_TRUE(unit.started());
    platform::qt::QtSerialPort port;
    ASSERT_TRUE(port.open(unit.first_line()).ok);
    std::string answer;
    port.add_data_handler([&](std::span<const std::uint8_t> bytes) { answer += text_of(bytes); });
    QElapsedTimer clock;

    clock.start();
    ASSERT_TRUE(port.write("VER\r"));
    ASSERT_TRUE(wait_until([&] { return answer.ends_with("1.05\r\n#"); }, 5000)) << answer;
    const std::int64_t answered_ms = clock.elapsed();

    const std::string data(1920, 'x');
    clock.restart();
    ASSERT_TRUE(port.write(data));
    ASSERT_TRUE(unit.wait_for_recorded("VER\r" + data, 5000));
    const std::int64_t taken_ms = clock.elapsed();

    EXPECT_GE(answer.size(), 1920u);
    EXPECT_GE(answered_ms, 1000);
    EXPECT_LT(answered_ms, 2500);
    EXPECT_GE(taken_ms, 990);
    EXPECT_LT(taken_ms, 2500);
}

// A whole load through the engine on the real adapters, the unit reading at 460800 baud.
TEST(LineRateLoadTest, AFileIsStoredByteForByteAndTheProgressShowsTheLineRate) {
    constexpr int kBaud = 460800;
    constexpr double kLineBytesPerSecond = kBaud / 10.0;
    UnitSimProcess unit(
        {"--pty", "--start-in-loader", "--store", "stored", "--line-rate", QString::number(kBaud)});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    const std::string image = random_bytes(256 * 1024, 42);
    const QString image_path = write_file(dir.path(), "firmware.bin", image);
    const QString script = write_file(
        dir.path(), "load.sld",
        "_TC \"^M\"\n_LP 1\n_LF " + image_path.toStdString() + "\n_LA 1000\n_LV v1\n_LD\n");

    sim::RecordingOperator op;
    platform::qt::QtPlatform platform;
    sim::RecordingMainWindow window;
    app::Tool tool(platform, op, window);
    tool.await_loader_prompt();
    std::optional<double> rate;
    presenters::ProgressPresenter progress([&tool] { tool.cancel_transfer(); });
    progress.set_observer([&](const presenters::ProgressView& view) {
        if (view.visible && view.bytes_per_second) {
            rate = view.bytes_per_second;
        }
    });
    tool.set_load_progress(&progress);
    platform::LineSettings line = platform.serial().line_settings();
    line.baud = kBaud;
    platform.serial().set_line_settings(line);
    ASSERT_TRUE(platform.serial().open(unit.first_line()).ok);

    tool.run_script_file(script.toStdString());

    EXPECT_EQ(window.last_status(), script::kStatusSuccess)
        << testing::PrintToString(op.messages());
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    QFile stored(unit.scratch_dir() + "/stored/file-1.bin");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().toStdString() == image) << "the stored image differs";
    // The rate of the last 5 s of the data (230 KB on the line). It is never above the line's,
    // give or take how far the tool is ahead of the unit (a block while the unit holds the
    // terminal stopped in time, up to the 11 KB a pseudo-terminal holds when it is late to).
    // A busy machine may keep the tool from filling the line at times, so only a gross error
    // shows below it; docs/performance.md measures the rate itself.
    ASSERT_TRUE(rate.has_value());
    EXPECT_LT(*rate / kLineBytesPerSecond, 1.06) << *rate << " bytes a second";
    EXPECT_GT(*rate / kLineBytesPerSecond, 0.5) << *rate << " bytes a second";
}

struct RawSendCase {
    const char* name;
    const char* after;  // script lines after the raw send
    const char* expected_after;

    friend void PrintTo(const RawSendCase& c, std::ostream* out) { *out << c.name; }
};

class LineRateRawSendTest : public ::testing::TestWithParam<RawSendCase> {};

// A slow line: the pseudo-terminal holds up to 12 KB ahead of the unit, 2 s of the line that
// the PC cannot count, so that when the script ends the texts after the raw send still wait
// in the port behind more than a second of data.
TEST_P(LineRateRawSendTest, WhatTheScriptSentLastArrivesWhole) {
    const RawSendCase& c = GetParam();
    UnitSimProcess unit({"--pty", "--no-echo", "--silent", "--line-rate", "57600"});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    const std::string raw = random_bytes(20000, 7);
    write_file(dir.path(), "raw.bin", raw);
    const QString script =
        write_file(dir.path(), "raw.sld", std::string("_LF raw.bin\n_LD\n") + c.after);

    const CliResult result = run_cli({"--settings", dir.filePath("none.ini"), "--baud", "57600",
                                      "--port", QString::fromStdString(unit.first_line()), script},
                                     dir.path(), kRunLimitMs);

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete"));
    const std::string expected = raw + c.expected_after;
    EXPECT_TRUE(unit.wait_for_recorded(expected, 5000))
        << unit.recorded().size() << " of " << expected.size() << " bytes arrived; the tool said:\n"
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Endings, LineRateRawSendTest,
                         ::testing::Values(RawSendCase{"raw_send_last", "", ""},
                                           RawSendCase{"texts_after_the_raw_send",
                                                       "_SC \"ONE\"\n_SC \"TWO\"\n", "ONE\rTWO\r"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quillon::e2e
