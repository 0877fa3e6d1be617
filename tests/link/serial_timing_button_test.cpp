/*
 * Presses the timing button against a simulated unit and counts the queries that reach it. Each
 * row gives the count as typed text, the number of exchanges expected and the error message if the
 * text is not an integer. The clock passed in reads the platform's virtual time, so the start and
 * end labels can be compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_timing_test.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {
namespace {

struct TimingCase {
    const char* name;
    std::string count_text;
    // Must not be negative, because it is cast to an unsigned size for the list of expected lines.
    // The "-4" row therefore expects 0.
    int exchanges;
    std::vector<std::string> messages;
};

class TimingButtonTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingButtonTest, SendsTheFixedQueryAsOftenAsTheCountSays) {
    const TimingCase& c = GetParam();
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    CommandExchange exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                             platform.make_timer(), cancel_flag);
    sim::UnitOptions unit;
    platform.serial().add_device("/dev/ttyS0", &unit);
    ASSERT_TRUE(platform.serial().open("/dev/ttyS0").ok);
    exchange.set_prompt_char('#');
    // The clock shows the virtual time, so the labels tell before from after.
    SerialTimingTest timing(exchange, platform.op(),
                            [&] { return std::to_string(platform.loop().now_ms()); });
    // This text must not reach the unit: the lines expected below hold the fixed query alone.
    timing.controls().Edit1 = "IGNORED";
    timing.controls().Edit2 = c.count_text;

    timing.Button1Click();

    std::vector<std::string> expected_lines(static_cast<std::size_t>(c.exchanges), "OTPM? 1");
    EXPECT_EQ(platform.serial().unit("/dev/ttyS0")->lines(), expected_lines);
    EXPECT_EQ(platform.op().messages(), c.messages);
    if (c.messages.empty()) {
        // The start label is taken before the first exchange, when virtual time is still 0, and
        // the end label after the last one. A count of 0 or -4 sends nothing but still fills both.
        EXPECT_EQ(timing.controls().Label8, "0");
        EXPECT_EQ(timing.controls().Label9, std::to_string(platform.loop().now_ms()));
    } else {
        // A count that cannot be read stops the run before either label is written, so both keep
        // their initial text.
        EXPECT_EQ(timing.controls().Label8, "Label8");
        EXPECT_EQ(timing.controls().Label9, "Label9");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TimingButtonTest,
    ::testing::Values(TimingCase{"Three", "3", 3, {}}, TimingCase{"LeadingBlank", " 2", 2, {}},
                      TimingCase{"Zero", "0", 0, {}}, TimingCase{"Negative", "-4", 0, {}},
                      TimingCase{"NotANumber", "abc", 0, {"'abc' is not a valid integer value"}},
                      TimingCase{"TrailingText", "5x", 0, {"'5x' is not a valid integer value"}},
                      TimingCase{"Empty", "", 0, {"'' is not a valid integer value"}}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
