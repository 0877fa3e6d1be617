#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "link/command_exchange.h"
#include "script_engine/run_outcome.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/tool/script_run_fixture.h"
#include "upload/transfer_messages.h"

// A load over TCP whose link the unit drops, and the tool makes again, somewhere between the
// header and the end of the prompt wait after the data. The unit starts afresh on the new link
// and has lost the file, wherever the loss was handled: the load fails, whatever the new link
// answers, and nothing of the file goes to the new link.
namespace quillon::app {
namespace {

class LoadLinkRebuiltTest;

struct DropCase {
    const char* name;
    // Arranges the unit to drop the link at its point of the load.
    std::function<void(LoadLinkRebuiltTest&, sim::UnitOptions&)> arrange;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadLinkRebuiltTest : public ScriptRunFixture,
                            public ::testing::WithParamInterface<DropCase> {
  public:
    sim::UnitModel& the_unit() { return unit(Link::ethernet); }
    // The unit drops the link `delay_ms` after the first moment `ready` answers true.
    void drop_when(std::function<bool()> ready, int delay_ms) {
        once(std::move(ready), delay_ms, [this] { platform.socket().drop(); });
    }
    // How much of the file the unit has taken.
    std::size_t data_received() { return the_unit().received().size() - received_before_data; }
    std::size_t file_size() const { return firmware.size(); }

    std::size_t received_before_data = 0;
};

TEST_P(LoadLinkRebuiltTest, TheLoadFailsAndNothingOfTheFileGoesToTheNewLink) {
    sim::UnitOptions unit_options;
    unit_options.start_in_loader = true;
    unit_options.echo = false;  // as units reached over a network answer
    GetParam().arrange(*this, unit_options);
    attach(Link::ethernet, unit_options);
    // What the tool has sent when the link went.
    std::size_t sent_when_dropped = std::string::npos;
    watch([this, &sent_when_dropped] {
        if (platform.socket().is_connected()) {
            return false;
        }
        sent_when_dropped = platform.socket().sent().size();
        return true;
    });
    watch([this] {
        if (!the_unit().in_data_phase()) {
            return false;
        }
        received_before_data = the_unit().received().size();
        return true;
    });

    run(load_script());

    // The link was lost and made again.
    ASSERT_NE(sent_when_dropped, std::string::npos);
    EXPECT_EQ(platform.socket().connect_attempts(), 2);
    EXPECT_TRUE(platform.socket().is_connected());
    // The new link got its prompt checks and CRs, never a byte of the file.
    const std::string after_drop = platform.socket().sent().substr(sent_when_dropped);
    EXPECT_EQ(after_drop.find_first_not_of("\r\n"), std::string::npos) << after_drop.size();
    // The messages of a cancelled upload, once each, and none that blames the unit's answer.
    EXPECT_EQ(times_shown(link::kLinkRebuiltDuringLoad), 1);
    EXPECT_EQ(times_shown(upload::upload_incomplete(firmware_path)), 1);
    EXPECT_FALSE(shown(upload::kNoPromptAfterUpload));
    const auto messages = platform.op().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], link::kLinkRebuiltDuringLoad);
    // A failed load: the run ends after its line, and the report says it did not complete.
    EXPECT_TRUE(tool.cancel_flag());
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_EQ(tool.outcome(), script::RunOutcome::terminated);
    EXPECT_FALSE(tool.last_upload().completed);
    ASSERT_EQ(tool.failed_loads().size(), 1u);
    EXPECT_EQ(tool.failed_loads()[0].line, "_LD");
    EXPECT_FALSE(unit_got_line(Link::ethernet, "AFTER"));
}

// The header reaches the unit 0.3 s after the link is checked; 2.6 s later the data (10000
// bytes, in blocks of 2000 that cross in a millisecond); then the pause of 1 s, 1057 ms for
// the unit, 100 ms, and the CR that asks for the prompt.
INSTANTIATE_TEST_SUITE_P(
    DropPoints, LoadLinkRebuiltTest,
    ::testing::Values(
        DropCase{"on_the_header_line",
                 [](LoadLinkRebuiltTest&, sim::UnitOptions& unit) { unit.drop_on = "LF"; }},
        DropCase{"inside_the_pause_before_the_data",
                 [](LoadLinkRebuiltTest& test, sim::UnitOptions&) {
                     test.drop_when([&test] { return test.the_unit().in_data_phase(); }, 1500);
                 }},
        DropCase{"inside_the_data",
                 [](LoadLinkRebuiltTest& test, sim::UnitOptions&) {
                     test.drop_when(
                         [&test] {
                             return test.the_unit().in_data_phase() && test.data_received() >= 4000;
                         },
                         0);
                 }},
        DropCase{"after_the_last_block",
                 [](LoadLinkRebuiltTest& test, sim::UnitOptions&) {
                     test.drop_when([&test] { return !test.the_unit().stored().empty(); }, 0);
                 }},
        DropCase{"inside_the_prompt_wait",
                 [](LoadLinkRebuiltTest& test, sim::UnitOptions& unit) {
                     // The unit takes the CR that asks for its prompt, stays silent, and goes.
                     unit.mute_after_header = true;
                     test.drop_when(
                         [&test] {
                             return !test.the_unit().stored().empty() &&
                                    test.data_received() > test.file_size();
                         },
                         100);
                 }}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::app
