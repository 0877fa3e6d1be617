#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/tool/script_run_fixture.h"
#include "upload/transfer_messages.h"

// Whole scripts against a unit or a link that fails, on the simulated platform: each run must
// end by itself within the time the tool's own waits add up to, tell the operator why, and
// never end as a success when the script could not do its work.
namespace quillon::app {
namespace {

std::string without_line_ends(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

class FaultScenarioTest : public ScriptRunFixture {};

// --- CTS held low for good ---------------------------------------------------------------

TEST_F(FaultScenarioTest, CtsHeldLowForGoodCancelsTheLoadAndStopsTheScript) {
    sim::UnitOptions held;
    held.start_in_loader = true;
    held.cts_low_ms = 2'000'000'000;  // never raised again within the run
    attach(Link::serial, held);
    // A block leaves in a millisecond: the unit drops CTS once the first block is in.
    platform.serial().set_line_settings({40'000'000, 8, platform::Parity::none, 1});

    const std::int64_t took = run(load_script());

    EXPECT_EQ(
        platform.op().messages(),
        (std::vector<std::string>{upload::kCtsNotSet, upload::upload_incomplete(firmware_path),
                                  upload::kNoPromptAfterUpload}));
    // The cause, not the missing prompt that followed from it.
    EXPECT_EQ(tool.cancel_flag().reason(), link::CancelReason::upload_failed);
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_TRUE(unit(Link::serial).stored().empty());
    // 2.6 s before the data, 5000 polls for CTS, then the prompt attempts on a unit that
    // takes the CRs as data: W = 1057 ms, 1177 ticks (64.7 s), 2.5 s and 1177 ticks again,
    // 400 ticks (22 s).
    EXPECT_GT(took, 5000 + 2 * 64670 + 21978);
    EXPECT_LT(took, 180000);
}

// --- A unit silent after the upload header -------------------------------------------------

struct LinkCase {
    const char* name;
    Link link;
    std::int64_t at_most_ms;  // the longest the run may take on this link
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentAfterHeaderTest : public FaultScenarioTest,
                              public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SilentAfterHeaderTest, TheLoadFailsAfterThreePromptAttempts) {
    sim::UnitOptions mute;
    mute.start_in_loader = true;
    mute.mute_after_header = true;
    attach(GetParam().link, mute);

    const std::int64_t took = run(load_script());

    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{upload::kNoPromptAfterUpload});
    EXPECT_EQ(tool.cancel_flag().reason(), link::CancelReason::no_prompt_after_upload);
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_FALSE(unit_got_line(GetParam().link, "AFTER"));
    // The data did arrive whole: only the answer is missing.
    ASSERT_EQ(unit(GetParam().link).stored().size(), 1u);
    EXPECT_TRUE(unit(GetParam().link).stored()[0].checksum_ok());
    EXPECT_LT(took, GetParam().at_most_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SilentAfterHeaderTest,
    ::testing::Values(
        // The data at 38400 baud (2.6 s), W, 64.7 s + 2.5 s + 64.7 s + 22 s.
        LinkCase{"serial", Link::serial, 170000},
        // Three collections of 6000 passes each, with 2.5 s and 2 s between them.
        LinkCase{"ethernet", Link::ethernet, 40000}),
    sim::CaseName{});

// --- A flood without a prompt ---------------------------------------------------------------

class FloodTest : public FaultScenarioTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FloodTest, TheQueryEndsAtItsPassLimitAndTheScriptGoesOn) {
    sim::UnitOptions flooding;
    flooding.start_in_loader = true;
    flooding.flood_bytes = 10'000'000;
    attach(GetParam().link, flooding);

    const std::int64_t took = run("_QC \"VER\"\n_DM \"after the query\"\n_AG \"1\" _DM \"v1\"\n");

    // 1 ms, 200 ms between the query and its line end, 2000 passes, 100 ms: the pass limit
    // ended the wait, long before the command time-out of 15 s.
    EXPECT_GE(took, 2300);
    EXPECT_LT(took, GetParam().at_most_ms);
    EXPECT_FALSE(shown(link::kCommandTimeout));
    const link::ExchangeState& exchange = tool.exchange_state();
    EXPECT_TRUE(exchange.reply_failed);
    EXPECT_EQ(exchange.reply_buffer[999], 0);
    EXPECT_LE(tool.script_state().qc_reply.size(), 999u);
    // The reply is no version: the script goes on and says so.
    EXPECT_EQ(platform.op().messages(),
              (std::vector<std::string>{"after the query", script::kNoVersionInfo}));
    EXPECT_EQ(window.last_status(), script::kStatusSuccess);
}

INSTANTIATE_TEST_SUITE_P(Links, FloodTest,
                         ::testing::Values(LinkCase{"serial", Link::serial, 2500},
                                           LinkCase{"ethernet", Link::ethernet, 2500}),
                         sim::CaseName{});

// --- A reply longer than reply_buffer -------------------------------------------------------

class LongReplyTest : public FaultScenarioTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LongReplyTest, KeepsTheTailOfTheReplyAndNeverWritesTheLastByte) {
    sim::UnitOptions talkative;
    talkative.start_in_loader = true;
    talkative.long_reply_bytes = 1500;
    // What the unit answers, from a unit of its own.
    struct Recorder : sim::UnitHost {
        std::string sent;
        void send_to_tool(std::string_view bytes) override { sent += bytes; }
        void set_cts(bool) override {}
        void drop_link() override {}
        void after_ms(int, std::function<void()>) override {}
    } recorder;
    sim::UnitOptions without_echo = talkative;
    without_echo.echo = false;
    sim::UnitModel(without_echo, recorder).receive("VER\r");
    ASSERT_EQ(recorder.sent.size(), 1501u);  // the 1500 bytes and the loader prompt
    const std::string answer = without_line_ends(recorder.sent.substr(0, 1500));
    attach(GetParam().link, talkative);

    const std::int64_t took = run("_QC \"VER\"\n_CS \"1.05\" _SC \"HELLO\"\n");

    const link::ExchangeState& exchange = tool.exchange_state();
    EXPECT_EQ(exchange.reply_buffer[999], 0);
    EXPECT_FALSE(exchange.reply_failed);
    const std::string& reply = tool.script_state().qc_reply;
    EXPECT_LT(reply.size(), 999u);
    EXPECT_TRUE(reply.ends_with("1.05")) << reply;
    EXPECT_TRUE(answer.ends_with(reply)) << "not the reply's own tail: " << reply;
    // The run goes on: the condition found the version and sent its line.
    EXPECT_TRUE(unit_got_line(GetParam().link, "HELLO"));
    EXPECT_EQ(window.last_status(), script::kStatusSuccess);
    EXPECT_LT(took, GetParam().at_most_ms);
}

// The query's 200 ms, 1500 bytes at 38400 baud (0.4 s) on the serial line, 100 ms after the
// collection, then the line's 100 ms.
INSTANTIATE_TEST_SUITE_P(Links, LongReplyTest,
                         ::testing::Values(LinkCase{"serial", Link::serial, 1000},
                                           LinkCase{"ethernet", Link::ethernet, 1000}),
                         sim::CaseName{});

// --- A serial device that disappears during a wait ------------------------------------------

// The device goes when the query's CR reaches the unit ("VER" and, 200 ms later, its CR),
// while the reply is collected: without a word the script would go on and end as a success.
TEST_F(FaultScenarioTest, ADeviceGoneWhileAQueryWaitsStopsTheScriptAtOnceAndSaysWhy) {
    sim::UnitOptions leaving;
    leaving.silent = true;
    leaving.drop_after_bytes = 4;
    attach(Link::serial, leaving);

    const std::int64_t took = run("_QC \"VER\"\n_DM \"after\"\n");

    EXPECT_TRUE(shown(link::kSerialPortLost));
    EXPECT_FALSE(shown("after"));
    EXPECT_EQ(tool.cancel_flag().reason(), link::CancelReason::serial_port_lost);
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_FALSE(platform.serial().is_open());
    // Not at the end of 2000 passes: when the device went.
    EXPECT_LT(took, 1000);
}

// A device gone while a line sends without waiting for an answer: nothing notices it during
// the line, so the reader must, before the rest of the script goes nowhere.
TEST_F(FaultScenarioTest, ADeviceGoneBetweenWaitsStopsTheScriptBeforeTheNextLine) {
    sim::UnitOptions leaving;
    leaving.drop_after_bytes = 3;
    attach(Link::serial, leaving);

    run("_SC \"HELLO\"\n_DY 10\n_DM \"after\"\n");

    EXPECT_TRUE(shown(link::kSerialPortLost));
    EXPECT_FALSE(shown("after"));
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_FALSE(platform.serial().is_open());
}

// A device gone during _WP's 22 s wait ends the wait at once; with no link left, _WP stops
// the script with its own message.
TEST_F(FaultScenarioTest, ADeviceGoneWhileWaitForPromptWaitsStopsTheScriptAtOnce) {
    sim::UnitOptions leaving;
    leaving.silent = true;
    leaving.drop_after_bytes = 1;
    attach(Link::serial, leaving);

    const std::int64_t took = run("_WP\n_DM \"after\"\n");

    EXPECT_TRUE(shown(script::kNoLinkWp));
    EXPECT_FALSE(shown("after"));
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_LT(took, 1000);
}

// --- A serial device that disappears during or after the data of a load ----------------------

// Wherever the device goes, the run stops at once with the serial port's message: the waits
// after the data never try the Ethernet link instead, and never claim that the unit failed to
// answer.
enum class Shown { serial_port_lost, upload_incomplete };

struct DeviceGoneDuringALoadCase {
    const char* name;
    bool mute_after_header;  // the unit never answers after the data
    // When the device goes: this long after the unit took the header, or after it stored the
    // file.
    bool after_the_header;
    int delay_ms;
    // What the operator is told, in order: when part of the file never went, the upload says
    // so too.
    std::vector<Shown> messages;
};

void PrintTo(const DeviceGoneDuringALoadCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceGoneDuringALoadTest : public FaultScenarioTest,
                                  public ::testing::WithParamInterface<DeviceGoneDuringALoadCase> {
};

TEST_P(DeviceGoneDuringALoadTest, StopsTheRunAtOnceWithTheSerialPortsMessage) {
    const DeviceGoneDuringALoadCase& c = GetParam();
    sim::UnitOptions unit_options;
    unit_options.start_in_loader = true;
    unit_options.mute_after_header = c.mute_after_header;
    attach(Link::serial, unit_options);
    std::int64_t gone_at = -1;
    const auto ready = [this, c] {
        sim::UnitModel& model = unit(Link::serial);
        return c.after_the_header ? model.in_data_phase() : !model.stored().empty();
    };
    once(ready, c.delay_ms, [this, &gone_at] {
        gone_at = platform.loop().now_ms();
        platform.serial().unplug(kCom);
    });

    const std::int64_t start = platform.loop().now_ms();
    run(load_script());

    ASSERT_GE(gone_at, 0);
    std::vector<std::string> expected;
    for (const Shown shown : c.messages) {
        expected.push_back(shown == Shown::serial_port_lost
                               ? std::string(link::kSerialPortLost)
                               : upload::upload_incomplete(firmware_path));
    }
    EXPECT_EQ(platform.op().messages(), expected);
    EXPECT_EQ(platform.socket().connect_attempts(), 0);
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_EQ(tool.outcome(), script::RunOutcome::terminated);
    EXPECT_FALSE(tool.last_upload().completed);
    EXPECT_FALSE(unit_got_line(Link::serial, "AFTER"));
    // At the next check of the wait under way: 50 ms at most in a pause; an upload cut short
    // then takes its 100 ms before the first block and its 500 ms after the last.
    const bool upload_cut = c.messages.size() > 1;
    EXPECT_LE(platform.loop().now_ms() - gone_at, upload_cut ? 700 : 100)
        << "the device went " << gone_at - start << " ms into the run";
}

// The header reaches the unit at about 0.9 s; 2.6 s later the data, 2.6 s of them at 38400
// baud; after them the pause of 1 s, 1057 ms for the unit (W), and the prompt waits (64.7 s
// each with a unit that never answers).
INSTANTIATE_TEST_SUITE_P(
    When, DeviceGoneDuringALoadTest,
    ::testing::Values(
        DeviceGoneDuringALoadCase{"in_the_pause_before_the_data",
                                  false,
                                  true,
                                  1000,
                                  {Shown::serial_port_lost, Shown::upload_incomplete}},
        DeviceGoneDuringALoadCase{"inside_the_data",
                                  false,
                                  true,
                                  2600 + 1000,
                                  {Shown::serial_port_lost, Shown::upload_incomplete}},
        DeviceGoneDuringALoadCase{
            "in_the_pause_after_the_load", false, false, 500, {Shown::serial_port_lost}},
        DeviceGoneDuringALoadCase{
            "in_the_time_given_to_the_unit", false, false, 1300, {Shown::serial_port_lost}},
        DeviceGoneDuringALoadCase{
            "inside_the_prompt_wait", true, false, 10000, {Shown::serial_port_lost}}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::app

namespace quillon::app {
namespace {

// --- A stop asked for while _WP waits (Ctrl-C in quillon-cli) ----------------------------

// A silent unit keeps _WP in prompt waits without end (22 s each on a serial line, 6000 passes
// over TCP); the stop ends the one under way at once instead of at its end, and the script goes
// no further.
class StopDuringWaitForPromptTest : public FaultScenarioTest,
                                    public ::testing::WithParamInterface<LinkCase> {};

TEST_P(StopDuringWaitForPromptTest, EndsTheWaitAtOnce) {
    sim::UnitOptions silent;
    silent.silent = true;
    attach(GetParam().link, silent);
    platform.loop().at_world(platform.loop().now_ms() + 500, [this] { tool.request_stop(); });

    const std::int64_t took = run("_WP\n_DM \"after\"\n");

    EXPECT_FALSE(shown("after"));
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_EQ(tool.cancel_flag().reason(), link::CancelReason::stop_requested);
    EXPECT_LT(took, GetParam().at_most_ms);
}

// Over TCP the wait then still takes its 100 ms after the reply wait.
INSTANTIATE_TEST_SUITE_P(Links, StopDuringWaitForPromptTest,
                         ::testing::Values(LinkCase{"serial", Link::serial, 1000},
                                           LinkCase{"ethernet", Link::ethernet, 1000}),
                         sim::CaseName{});

// --- A stop asked for during the pause after a load ------------------------------------

// _LP may ask for a pause of hours after each load; a stop (Ctrl-C in quillon-cli) ends it as
// it ends a _DY, and the script goes no further.
TEST_F(FaultScenarioTest, AStopEndsThePauseAfterALoad) {
    sim::UnitOptions unit_options;
    attach(Link::serial, unit_options);
    std::string script = load_script();
    script.replace(script.find("_LP 1"), 5, "_LP 4000");
    // The load of 10000 bytes takes a few seconds: at 30 s the pause is under way.
    platform.loop().at_world(platform.loop().now_ms() + 30'000, [this] { tool.request_stop(); });

    const std::int64_t took = run(script);

    EXPECT_EQ(unit(Link::serial).stored().size(), 1u);
    EXPECT_FALSE(unit_got_line(Link::serial, "AFTER"));
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_LT(took, 60'000);
}

}  // namespace
}  // namespace quillon::app
