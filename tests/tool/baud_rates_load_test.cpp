#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "app/presenters/serial_menus.h"
#include "platform/serial_port.h"
#include "script_engine/run_outcome.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/tool/script_run_fixture.h"

// A load at every baud rate the tool offers, against a unit that reads at the line's rate: no
// bound of the transfer may be one that a healthy line must break. At 1200 baud a block of
// 2000 bytes takes 16.7 s of line time, more than the 15000 polls the drain wait used to give.
namespace quillon::app {
namespace {

// What the settings file accepts for BaudRate; the menu offers all of them but 4800.
constexpr std::array<int, 8> kOfferedRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

TEST(OfferedBaudRatesTest, TheMenuOffersNoRateTheLoadTableLeavesOut) {
    for (const presenters::BaudMenuItem& item : presenters::kBaudMenuItems) {
        EXPECT_NE(std::find(kOfferedRates.begin(), kOfferedRates.end(), item.baud),
                  kOfferedRates.end())
            << item.caption;
    }
}

struct LineCase {
    const char* name;
    int baud;
    // A UART's driver keeps an output queue of its own, which the port counts; a USB adapter
    // or a pseudo-terminal takes bytes that nothing counts.
    std::size_t system_queue;
    std::size_t uncounted_queue;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class BaudRatesLoadTest : public ScriptRunFixture,
                          public ::testing::WithParamInterface<LineCase> {};

TEST_P(BaudRatesLoadTest, TheFileIsStoredWholeAtTheLinesRate) {
    const LineCase& c = GetParam();
    set_firmware_size(5000);  // two blocks and the rest
    sim::UnitOptions unit_options;
    unit_options.start_in_loader = true;
    attach(Link::serial, unit_options);
    platform.serial().set_line_settings({c.baud, 8, platform::Parity::none, 1});
    platform.serial().set_system_output_queue(c.system_queue);
    platform.serial().set_uncounted_output_queue(c.uncounted_queue);

    const std::int64_t took = run(load_script());

    EXPECT_TRUE(platform.op().messages().empty())
        << testing::PrintToString(platform.op().messages());
    EXPECT_EQ(window.last_status(), script::kStatusSuccess);
    EXPECT_EQ(tool.outcome(), script::RunOutcome::success);
    const auto& stored = unit(Link::serial).stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].data == firmware) << "the stored file differs";
    EXPECT_TRUE(unit_got_line(Link::serial, "AFTER"));
    // The line carried the file at its rate, no faster.
    const auto line = platform.serial().line_settings();
    EXPECT_GE(took, platform::line_time_ms(line, firmware.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BaudRatesLoadTest,
    ::testing::Values(
        LineCase{"uart_1200", 1200, 4096, 0}, LineCase{"uart_2400", 2400, 4096, 0},
        LineCase{"uart_4800", 4800, 4096, 0}, LineCase{"uart_9600", 9600, 4096, 0},
        LineCase{"uart_19200", 19200, 4096, 0}, LineCase{"uart_38400", 38400, 4096, 0},
        LineCase{"uart_57600", 57600, 4096, 0}, LineCase{"uart_115200", 115200, 4096, 0},
        // A block waits in the port until the adapter has sent all it holds.
        LineCase{"adapter_1200", 1200, 0, 4096}, LineCase{"adapter_9600", 9600, 0, 4096}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::app
