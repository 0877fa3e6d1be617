/*
 * Runs whole scripts from files and checks which lines reach the serial port or socket, and how a
 * run ends. The return value and outcome() are checked separately, because a cancelled or
 * interrupted run still returns 1, while a failed open, a stopping command and a lost link return
 * 0. Window state is followed through the recording view: the status texts in order, and the
 * controls disabled and enabled again. Events in the middle of a run are scheduled on the
 * simulated loop before the script starts, since run returns only when the script has ended. The
 * last tests go through choose_and_run_script, which wraps such a run.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "script_engine/script_messages.h"
#include "tests/script_engine/script_fixture.h"
#include "tests/support/case_name.h"
#include "upload/transfer_messages.h"

namespace quillon::script {
namespace {

using ScriptReaderTest = ScriptFixture;

// --- Line kinds, line ends and the last line --------------------------------------------

struct ReaderCase {
    const char* name;
    std::string script;
    std::string sent;  // everything written to the serial port
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptReaderLineTest : public ScriptFixture,
                             public ::testing::WithParamInterface<ReaderCase> {};

// Beyond the bytes sent, this pins the frame of a good run: the reading status comes first and the
// success status last, and the window is disabled and enabled exactly once, even for an empty
// file.
TEST_P(ScriptReaderLineTest, ExecutesExactlyTheCommandLines) {
    const ReaderCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    EXPECT_EQ(run(c.script), 1);
    EXPECT_EQ(written(), c.sent);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(view.last_status(), kStatusSuccess);
    EXPECT_EQ(view.statuses.front(), kStatusReading);
    EXPECT_EQ(view.disabled, 1);
    EXPECT_EQ(view.enabled, 1);
    EXPECT_EQ(engine.outcome(), RunOutcome::success);
}

// A line counts from its first underscore, so blanks, a tab or free text may precede it, unless a
// semicolon comes earlier. After the underscore a semicolon is plain text. The CR of a CRLF end
// must go before the line is executed: left in place, it would be dropped as the last character
// and the closing quote would be sent. A CR elsewhere stays, so a, CR and the added CR give two
// CRs in LoneCrIsAnOrdinaryCharacter.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptReaderLineTest,
    ::testing::Values(
        ReaderCase{"EmptyFile", "", ""},
        ReaderCase{"OnlyCommentsAndBlankLines", "; a comment\n\n   \n;_SC \"x\"\nfree text\n", ""},
        ReaderCase{"CommandInFirstColumn", "_SC \"a\"\n", "a\r"},
        ReaderCase{"IndentedByBlanks", "    _SC \"a\"\n", "a\r"},
        ReaderCase{"IndentedByTab", "\t_SC \"a\"\n", "a\r"},
        ReaderCase{"PrecededByFreeText", "step 1: _SC \"a\"\n", "a\r"},
        ReaderCase{"SemicolonFirst", "; _SC \"a\"\n", ""},
        ReaderCase{"SemicolonBeforeTheUnderscore", "note; then _SC \"a\"\n", ""},
        ReaderCase{"SemicolonAfterTheUnderscoreIsText", "_SC \"a;b\"\n", "a;b\r"},
        ReaderCase{"CrLfLineEnds", "_SC \"a\"\r\n\r\n_SC \"b\"\r\n", "a\rb\r"},
        ReaderCase{"LastLineWithoutLineEnd", "_SC \"a\"\n_SC \"b\"", "a\rb\r"},
        ReaderCase{"LastLineWithoutLineEndAfterCrLf", "_SC \"a\"\r\n_SC \"b\"", "a\rb\r"},
        // The line's last character is dropped as the closing quote: a trailing blank stays
        // part of the line, so the real quote is sent.
        ReaderCase{"TrailingBlankStaysInTheLine", "_SC \"a\" \n", "a\"\r"},
        ReaderCase{"LoneCrIsAnOrdinaryCharacter", "_SC \"a\r\"\n", "a\r\r"},
        ReaderCase{"FinishEndsReading", "_SC \"a\"\n_FI\n_SC \"b\"\n", "a\r"},
        ReaderCase{"FinishAsLastLineWithoutLineEnd", "_SC \"a\"\n_FI", "a\r"},
        ReaderCase{"UnknownAndLowerCaseKeysAreSkipped", "_ZZ \"a\"\n_sc \"b\"\n_SC \"c\"\n",
                   "c\r"}),
    sim::CaseName());

// Of the six lines, the comment, the blank one and the free text take no slot. The unknown _ZZ and
// the lower-case _sc do, because a slot is given for the underscore and not for a known key.
TEST_F(ScriptReaderTest, UsesOneSlotPerCommandLineAndNoneForOthers) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    run("; comment\n_ZZ\n\n_SC \"a\"\nfree\n_sc \"b\"\n");
    EXPECT_EQ(engine.state().script_line, 3u);
    EXPECT_EQ(engine.state().script_lines[0], "_ZZ");
    EXPECT_EQ(engine.state().script_lines[1], "_SC \"a\"");
    EXPECT_EQ(engine.state().script_lines[2], "_sc \"b\"");
}

TEST_F(ScriptReaderTest, ReadsTheNextLineOnlyAfterThePreviousOneHasEnded) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    // The question of line 2 is answered before line 3 is sent, and line 1 went out before.
    platform.op().answer(true);
    run("_SC \"one\"\n_DQ \"Go on?\"\n_SC \"two\"\n");
    ASSERT_EQ(platform.op().boxes().size(), 1u);
    EXPECT_EQ(writes(), (std::vector<std::string>{"one\r", "two\r"}));
    // The gap on the simulated clock shows that the second text was not sent straight after the
    // first.
    EXPECT_GT(platform.serial().writes()[1].time, platform.serial().writes()[0].time + 100);
}

// --- Failures -----------------------------------------------------------------------------

TEST_F(ScriptReaderTest, TellsWhenTheFileCannotBeOpened) {
    const std::string path = ::testing::TempDir() + "no such dir/none.sld";
    EXPECT_EQ(engine.run_file(path), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error opening file " + path + " for read."}));
    EXPECT_EQ(view.last_status(), kStatusBlank);
    // The window must be usable again after a failed open too.
    EXPECT_EQ(view.enabled, 1);
    EXPECT_EQ(engine.outcome(), RunOutcome::could_not_open);
}

TEST_F(ScriptReaderTest, DoesNotReportAFolderAsAScriptThatRanToItsEnd) {
    const std::string folder = ::testing::TempDir();
    EXPECT_EQ(engine.run_file(folder), 0);
#ifdef _WIN32
    // Windows refuses to open a folder as a file at all.
    const std::string refusal = "Error opening file " + folder + " for read.";
#else
    // Here the folder can be opened and the failure comes with the first read, hence the other
    // message. Without a check for read errors it would look like an empty script, which counts as
    // a success.
    const std::string refusal = "Error reading file " + folder + ". Exiting script";
#endif
    EXPECT_EQ(messages(), (std::vector<std::string>{refusal}));
    EXPECT_EQ(view.last_status(), kStatusBlank);
    EXPECT_EQ(view.enabled, 1);
    // The outcome is the same on both platforms, although the messages differ.
    EXPECT_EQ(engine.outcome(), RunOutcome::could_not_open);
}

// The unit never answers, so _TC gives up and its 0 ends the reading before the second line.
TEST_F(ScriptReaderTest, StopsWhenACommandStopsTheScript) {
    sim::UnitOptions silent;
    silent.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, silent));
    EXPECT_EQ(run("_TC \"^M\"\n_SC \"after\"\n"), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{kNoResponseTc}));
    EXPECT_EQ(written().find("after"), std::string::npos);
    EXPECT_EQ(view.last_status(), kStatusBlank);
    EXPECT_EQ(view.enabled, 1);
    EXPECT_EQ(engine.outcome(), RunOutcome::stopped);
    EXPECT_EQ(engine.state().script_line, 0u);  // left at the line that stopped
}

TEST_F(ScriptReaderTest, StopsAfterTheLineInWhichCancelWasRaised) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    // The callback runs from the loop while the first line is still waiting. That line is allowed
    // to finish, and the flag is looked at before the next one.
    platform.loop().at_world(50,
                             [this] { cancel_flag.raise(link::CancelReason::command_timeout); });
    // A cancel is not a failure of the script: the result is 1 and no message box appears.
    EXPECT_EQ(run("_SC \"a\"\n_SC \"b\"\n"), 1);
    EXPECT_EQ(writes(), (std::vector<std::string>{"a\r"}));
    // The full list is compared because the order matters: the status is blanked first and the
    // terminated text follows, so that it is what remains.
    EXPECT_EQ(view.statuses,
              (std::vector<std::string>{kStatusReading, kStatusBlank, kStatusTerminated}));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(engine.outcome(), RunOutcome::terminated);
}

// The stop arrives while _DY is waiting. It shows the same status as a cancel, but the outcome is
// interrupted instead of terminated, so a caller can tell the two apart.
TEST_F(ScriptReaderTest, AStopAskedForDuringALineEndsTheRunAsInterrupted) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    platform.loop().at_world(20, [this] { engine.request_stop(); });
    EXPECT_EQ(run("_DY 100\n_SC \"never\"\n"), 1);
    EXPECT_EQ(written(), "");
    EXPECT_EQ(view.last_status(), kStatusTerminated);
    EXPECT_EQ(engine.outcome(), RunOutcome::interrupted);
}

TEST_F(ScriptReaderTest, EndsWithAMessageWhenTheEthernetLinkIsLost) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet));
    // Counted from the current clock and not from zero, so the drop falls 50 after this point
    // however far attaching the link has moved the time.
    platform.loop().at_world(platform.loop().now_ms() + 50, [this] { platform.socket().drop(); });
    // Unlike a cancel, a lost link gives 0, a message and the outcome stopped. The second text
    // never reaches the socket.
    EXPECT_EQ(run("_SC \"a\"\n_SC \"b\"\n"), 0);
    EXPECT_EQ(platform.socket().sent(), "a\r");
    EXPECT_EQ(messages(), (std::vector<std::string>{kLinkLost}));
    EXPECT_EQ(view.last_status(), kStatusBlank);
    EXPECT_EQ(view.enabled, 1);
    EXPECT_EQ(engine.outcome(), RunOutcome::stopped);
}

TEST_F(ScriptReaderTest, RunsScriptsBeyondTheOriginalStoreOfThreeHundredLines) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    std::string script;
    std::string expected;
    // The numbers make the sent texts distinct, so a lost, repeated or swapped line shows up in
    // the comparison.
    for (int i = 0; i < 450; ++i) {
        script += "_SC \"" + std::to_string(i) + "\"\n";
        expected += std::to_string(i) + "\r";
    }
    const std::string long_text(1500, 'm');
    script += "_DM \"" + long_text + "\"\n";
    EXPECT_EQ(run(script), 1);
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(messages(), (std::vector<std::string>{long_text}));
    // 450 sends and the one message make 451 slots.
    EXPECT_EQ(engine.state().script_line, 451u);
}

// --- The button -----------------------------------------------------------------------------

struct RecordingKeepAlive : KeepAliveControl {
    std::vector<bool> calls;
    void set_keep_alive(bool enabled) override { calls.push_back(enabled); }
};

TEST_F(ScriptReaderTest, ButtonCancelledChangesNothing) {
    RecordingKeepAlive keep_alive;
    engine.set_keep_alive(&keep_alive);
    // Puts one line in the store beforehand. If the store were emptied before the file was chosen,
    // the checks below would show it.
    engine.execute_line("_ZZ old");
    platform.op().answer_file(std::nullopt);
    engine.choose_and_run_script();
    EXPECT_EQ(engine.state().script_line, 1u);
    EXPECT_EQ(engine.state().script_lines[0], "_ZZ old");
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_TRUE(keep_alive.calls.empty());
}

TEST_F(ScriptReaderTest, ButtonRunsTheChosenScriptFromAnEmptyStore) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    RecordingKeepAlive keep_alive;
    engine.set_keep_alive(&keep_alive);
    // Leaves three used slots behind. Starting the next script without emptying the store would
    // end at 4 instead of 1.
    run("_SC \"first\"\n_ZZ\n_ZZ\n");
    ASSERT_EQ(engine.state().script_line, 3u);
    // A cancel left over from earlier would end the new run after its first line, so the button
    // has to clear the flag before it starts.
    cancel_flag.raise(link::CancelReason::command_timeout);

    const std::string path = write_script("_SC \"second\"\n");
    platform.op().answer_file(path);
    engine.choose_and_run_script();

    // The file dialog is the first box recorded, as the first run showed none.
    const auto& box = platform.op().boxes().front();
    EXPECT_EQ(box.title,
              upload::kScriptFileFilter);  // the recording operator keeps the filter here
    EXPECT_EQ(box.text, ScriptEngine::current_dir());
    EXPECT_FALSE(box.text.empty());
    EXPECT_TRUE(std::filesystem::path(box.text).is_absolute()) << box.text;
    EXPECT_FALSE(cancel_flag);
    EXPECT_EQ(engine.state().script_line, 1u);
    EXPECT_EQ(engine.state().script_lines.size(), 1u);
    // The port keeps its record across both runs, so the first script's text is expected here as
    // well.
    EXPECT_EQ(writes(), (std::vector<std::string>{"first\r", "second\r"}));
    EXPECT_EQ(view.last_status(), kStatusSuccess);
    // Off before the script and on again after it. The plain run earlier in this test added no
    // entry although the control was already set, so the switching belongs to the button and not
    // to run_file. The hourglass below follows the same pattern.
    EXPECT_EQ(keep_alive.calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(view.hourglass, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.focused, 1);
}

}  // namespace
}  // namespace quillon::script
