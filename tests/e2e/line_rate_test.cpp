#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>

#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"

// The simulated unit on a pseudo-terminal that carries bytes at a serial line's rate, so that
// the tool's output queue fills and drains as on a real line.
namespace quillon::e2e {
namespace {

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

}  // namespace
}  // namespace quillon::e2e
