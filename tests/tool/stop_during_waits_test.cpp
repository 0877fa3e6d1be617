#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "script_engine/run_outcome.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/tool/script_run_fixture.h"
#include "upload/transfer_messages.h"

// A stop asked for (Ctrl-C in quillon-cli, the desktop tool's Stop) ends whichever wait is
// under way at its next check, not at its end: the run then ends as stopped, goes no further,
// and never blames the unit for an answer it was not given the time to give.
namespace quillon::app {
namespace {

enum class From { run_start, header_taken, file_stored };

struct StopCase {
    const char* name;
    Link link;
    std::function<void(sim::UnitOptions&)> unit;
    bool load;           // the script loads the firmware; otherwise it is `script`
    const char* script;  // ends with a line the unit must not get
    From from;
    int delay_ms;
    // From the stop to the end of the run: the next check of the wait, then what the line does
    // after a wait that ended (over TCP 100 ms after a reply wait, 500 ms after an upload cut).
    std::int64_t at_most_ms;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuringWaitsTest : public ScriptRunFixture,
                            public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringWaitsTest, EndsTheWaitAtItsNextCheckAndTheRunAsStopped) {
    const StopCase& c = GetParam();
    sim::UnitOptions unit_options;
    unit_options.start_in_loader = true;
    c.unit(unit_options);
    attach(c.link, unit_options);
    std::int64_t stopped_at = -1;
    const auto ready = [this, c] {
        switch (c.from) {
            case From::run_start:
                return true;
            case From::header_taken:
                return unit(c.link).in_data_phase();
            case From::file_stored:
                return !unit(c.link).stored().empty();
        }
        return false;
    };
    once(ready, c.delay_ms, [this, &stopped_at] {
        stopped_at = platform.loop().now_ms();
        tool.request_stop();
    });

    run(c.load ? load_script() : std::string(c.script));

    ASSERT_GE(stopped_at, 0) << "the run ended before the stop";
    EXPECT_LE(platform.loop().now_ms() - stopped_at, c.at_most_ms);
    EXPECT_EQ(tool.outcome(), script::RunOutcome::interrupted);
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_FALSE(unit_got_line(c.link, "AFTER"));
    for (const char* blame :
         {upload::kNoPromptAfterUpload, upload::kCommunicationsLost, upload::kOutputNeverEmpties,
          upload::kCtsNotSet, script::kNoResponseTc, script::kNotInLoaderMode}) {
        EXPECT_FALSE(shown(blame)) << blame;
    }
    if (c.load) {
        EXPECT_FALSE(tool.last_upload().completed);
    }
}

void silent(sim::UnitOptions& unit) {
    unit.silent = true;
}
void mute_after_header(sim::UnitOptions& unit) {
    unit.mute_after_header = true;
}
void answers(sim::UnitOptions&) {}

constexpr const char* kTestLoader = "_TC \"^M\"\n_SC \"AFTER\"\n";

INSTANTIATE_TEST_SUITE_P(
    Waits, StopDuringWaitsTest,
    ::testing::Values(
        // _TC's prompt waits and pauses: 42 s for a silent unit on a serial line.
        StopCase{"tc_on_a_silent_serial_unit", Link::serial, silent, false, kTestLoader,
                 From::run_start, 1000, 50},
        StopCase{"tc_between_its_prompt_waits", Link::serial, silent, false, kTestLoader,
                 From::run_start, 7418 + 300, 50},
        // Over TCP each attempt is a reply wait of 6000 passes.
        StopCase{"tc_on_a_silent_network_unit", Link::ethernet, silent, false, kTestLoader,
                 From::run_start, 1000, 150},
        // The 2.6 s in which the unit prepares for the data: none of it goes.
        StopCase{"before_the_data", Link::serial, answers, true, nullptr, From::header_taken, 1000,
                 700},
        // The drain wait of a block at 38400 baud.
        StopCase{"inside_the_data", Link::serial, answers, true, nullptr, From::header_taken,
                 2600 + 1000, 600},
        // After the pause of 1 s, the unit is given W = 1057 ms before the prompt is asked.
        StopCase{"in_the_time_given_to_the_unit", Link::serial, mute_after_header, true, nullptr,
                 From::file_stored, 1300, 50},
        // The prompt waits after a load: 64.7 s, 2.5 s, 64.7 s and 22 s on a serial line.
        StopCase{"the_prompt_wait_after_a_load_on_a_serial_line", Link::serial, mute_after_header,
                 true, nullptr, From::file_stored, 10000, 50},
        StopCase{"the_prompt_wait_after_a_load_over_tcp", Link::ethernet, mute_after_header, true,
                 nullptr, From::file_stored, 10000, 150},
        StopCase{"the_pause_of_a_restart", Link::serial, answers, false,
                 "_ST \"RESTART\"\n_SC \"AFTER\"\n", From::run_start, 1000, 50}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::app
