/*
 * Runs single lines through execute_line, and a few whole scripts through run, against the
 * simulated platform, then compares serial output, message boxes and engine state. Most condition
 * tests write qc_reply straight into the state, which lets a condition be judged without a unit
 * having answered. The return value carries control: 1 lets the script go on, even after a skipped
 * line or a reported mistake, and 0 stops it. The slot counter script_line is checked alongside,
 * since a condition that runs its line takes an extra slot.
 */
#include <ostream>
#include <string>
#include <vector>

#include "script_engine/script_messages.h"
#include "tests/script_engine/script_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::script {
namespace {

using ScriptInterpreterTest = ScriptFixture;

// --- Argument forms and escapes ------------------------------------------------------------

struct ArgumentCase {
    // The sent text includes the CR that _SC appends, and both results are compared whole, so an
    // empty value means that nothing was sent or shown.
    const char* name;
    std::string line;
    std::string sent;                   // on the serial line
    std::vector<std::string> messages;  // message boxes
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

// ScriptFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ScriptInterpreterArgumentTest : public ScriptFixture,
                                      public ::testing::WithParamInterface<ArgumentCase> {};

// The unit is attached for the message cases too, so an empty written() shows that the line sent
// nothing rather than that no link was there. The result is 1 even for unknown keys and lines
// without a quote.
TEST_P(ScriptInterpreterArgumentTest, TakesTheArgumentAsItsFormSays) {
    const ArgumentCase& c = GetParam();
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    EXPECT_EQ(engine.execute_line(c.line), 1);
    EXPECT_EQ(written(), c.sent);
    EXPECT_EQ(messages(), c.messages);
}

// The argument starts after the first quote and loses the line's last character, whatever that is:
// _SC "abc gives ab and then the CR. A line that ends at its opening quote still sends the lone
// CR, whereas one without a quote sends nothing. In _SC "^M" the escape gives one CR and the
// command adds another. Only the first three characters form the key, so _SCX acts as _SC.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptInterpreterArgumentTest,
    ::testing::Values(
        ArgumentCase{"QuotedText", "_SC \"ABC 1\"", "ABC 1\r", {}},
        ArgumentCase{"SrIsSc", "_SR \"ABC\"", "ABC\r", {}},
        ArgumentCase{"CaretMIsCr", "_SC \"^M\"", "\r\r", {}},
        ArgumentCase{"CaretMInsideText", "_SC \"a^Mb^M\"", "a\rb\r\r", {}},
        ArgumentCase{"LowerCaseCaretMIsText", "_SC \"a^m\"", "a^m\r", {}},
        ArgumentCase{"BackslashRIsTextInSc", "_SC \"a\\r\"", "a\\r\r", {}},
        ArgumentCase{"LastCharacterIsDroppedWhateverItIs", "_SC \"abc", "ab\r", {}},
        ArgumentCase{"LineEndingAtItsQuoteIsAnEmptyText", "_SC \"", "\r", {}},
        ArgumentCase{"TextBeforeTheQuoteIsIgnored", "_SC send \"x\"", "x\r", {}},
        ArgumentCase{"NoQuoteSendsNothing", "_SC abc", "", {}},
        ArgumentCase{"FourthLetterIsNotPartOfTheKey", "_SCX \"x\"", "x\r", {}},
        ArgumentCase{"LowerCaseKeyIsNoCommand", "_sc \"x\"", "", {}},
        ArgumentCase{"ShortLineIsNoCommand", "_S", "", {}},
        ArgumentCase{"UnknownKeyIsSkippedSilently", "_XY \"x\"", "", {}},
        ArgumentCase{"MessageCaretMIsANewLine", "_DM \"one^Mtwo^Mthree\"", "", {"one\rtwo\rthree"}},
        ArgumentCase{"MessageWithoutQuoteShowsNothing", "_DM hello", "", {}},
        ArgumentCase{"MessageKeepsBackslashes", "_DM \"C:\\dir\\n\"", "", {"C:\\dir\\n"}}),
    sim::CaseName());

// The answer is queued before the line runs, because the question is asked inside execute_line.
TEST_F(ScriptInterpreterTest, AQuestionTakesItsTextWithCaretMAsANewLine) {
    platform.op().answer(true);
    engine.execute_line("_DQ \"Load it?^MSure\"");
    ASSERT_EQ(platform.op().boxes().size(), 1u);
    EXPECT_EQ(platform.op().boxes()[0].kind, sim::RecordingOperator::Box::Kind::ok_cancel);
    EXPECT_EQ(platform.op().boxes()[0].title, "Quillon - Query");
    EXPECT_EQ(platform.op().boxes()[0].text, "Load it?\rSure");
}

// At 450 characters the text is refused as a whole: nothing is cut short and sent, and the result
// 0 ends the script after one message.
TEST_F(ScriptInterpreterTest, ACommandTextTooLongForTheCommandStoreStopsTheScript) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    const std::string text(450, 'a');
    EXPECT_EQ(engine.execute_line("_SC \"" + text + "\""), 0);
    EXPECT_EQ(written(), "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Exiting script"), std::string::npos);
}

// --- Slots ------------------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, ALineUsesOneSlotAndAConditionThatRunsItsLineTwo) {
    // The reply 1.05 contains no 9 but does contain a 1, so the first condition below fails and
    // the second holds.
    engine.state().qc_reply = "1.05";
    engine.execute_line("_XY unknown");
    // An unknown key does nothing, yet its line still takes a slot.
    EXPECT_EQ(engine.state().script_line, 1u);
    engine.execute_line("_CS \"9\" _DM \"no\"");
    EXPECT_EQ(engine.state().script_line, 2u);
    engine.execute_line("_CS \"1\" _DM \"yes\"");
    // From 2 to 4: one slot for the line with the condition and one for the line that it ran.
    EXPECT_EQ(engine.state().script_line, 4u);
    // The conditional line took the place of the line that carried its condition.
    EXPECT_EQ(engine.state().script_lines[2], "_DM \"yes\"");
    EXPECT_EQ(engine.state().script_col, 0u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"yes"}));
}

TEST_F(ScriptInterpreterTest, AConditionalLineThatIsNoCommandLineDoesNothing) {
    engine.state().qc_reply = "1.05";
    EXPECT_EQ(engine.execute_line("_CS \"1\" DM \"x\""), 1);
    EXPECT_TRUE(platform.op().boxes().empty());
    // The text behind the condition does not begin with an underscore, so it is not run and takes
    // no second slot.
    EXPECT_EQ(engine.state().script_line, 1u);
}

// --- Conditional lines --------------------------------------------------------------------

struct NestCase {
    const char* name;
    std::string line;
    bool runs;
};

void PrintTo(const NestCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptInterpreterNestingTest : public ScriptFixture,
                                     public ::testing::WithParamInterface<NestCase> {};

// The result is 1 whether or not the command runs, so only the message tells a condition that held
// from one that failed.
TEST_P(ScriptInterpreterNestingTest, RunsTheInnermostCommandOnlyWhenEveryConditionHolds) {
    const NestCase& c = GetParam();
    engine.state().qc_reply = "1.05";
    EXPECT_EQ(engine.execute_line(c.line), 1);
    EXPECT_EQ(messages(), c.runs ? std::vector<std::string>{"ran"} : std::vector<std::string>{});
}

// With the reply 1.05, "1" and "05" are both found and "x" is not. InnerFails and OuterFails put
// the failing condition in either place, which shows that one failure is enough. In MixedKinds,
// _AG with 1, _CN with x and _IL with 6 hold together.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptInterpreterNestingTest,
    ::testing::Values(NestCase{"BothHold", "_CS \"1\" _CS \"05\" _DM \"ran\"", true},
                      NestCase{"InnerFails", "_CS \"1\" _CS \"x\" _DM \"ran\"", false},
                      NestCase{"OuterFails", "_CS \"x\" _CS \"1\" _DM \"ran\"", false},
                      NestCase{"MixedKinds", "_AG \"1\" _CN \"x\" _IL \"6\" _DM \"ran\"", true},
                      NestCase{"NoBlankNeededAfterTheQuote", "_CS \"1\"_DM \"ran\"", true}),
    sim::CaseName());

// Handling nested conditions by one recursive call per level would need ten thousand stack frames
// here. The slot count is exact as well: 10000 conditions and the final _DM make 10001.
TEST_F(ScriptInterpreterTest, ConditionsNestToAnyDepth) {
    engine.state().qc_reply = "1.05";
    std::string line;
    constexpr int kDepth = 10000;
    for (int i = 0; i < kDepth; ++i) {
        line += "_CS \"\" ";
    }
    line += "_DM \"deep\"";
    EXPECT_EQ(engine.execute_line(line), 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(engine.state().script_line, static_cast<std::size_t>(kDepth + 1));
}

// The silent unit makes _TC fail behind a condition that holds. The 0 has to pass out through the
// condition to the reader, or the _SC on the next line would be sent. script_line stays at 0, so
// neither the condition nor its inner line is counted when the script stops there.
TEST_F(ScriptInterpreterTest, AStopInsideAConditionStopsTheWholeScript) {
    sim::UnitOptions silent;
    silent.silent = true;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, silent));
    EXPECT_EQ(run("_CN \"zzz\" _TC \"^M\"\n_SC \"after\"\n"), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{kNoResponseTc}));
    EXPECT_EQ(written().find("after"), std::string::npos);
    EXPECT_EQ(view.last_status(), kStatusBlank);
    EXPECT_EQ(engine.state().script_line, 0u);
}

// _FI ends the script as a success: run gives 1 and the status is the success one, unlike a stop,
// which gives 0 and a blank status. script_finished is what sets the two apart in the state.
TEST_F(ScriptInterpreterTest, FinishBehindAConditionEndsTheScript) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    engine.state().qc_reply = "1.05";
    EXPECT_EQ(run("_CS \"1.0\" _FI\n_SC \"after\"\n"), 1);
    EXPECT_EQ(written(), "");
    EXPECT_TRUE(engine.state().script_finished);
    EXPECT_EQ(view.last_status(), kStatusSuccess);
}

struct MissingLineCase {
    const char* name;
    std::string line;
    std::string message;
};

void PrintTo(const MissingLineCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptInterpreterMissingLineTest : public ScriptFixture,
                                         public ::testing::WithParamInterface<MissingLineCase> {};

// A condition that fails says nothing, so the state is prepared to make the condition in each row
// hold.
TEST_P(ScriptInterpreterMissingLineTest, AConditionThatHoldsWithNothingBehindItSaysSo) {
    const MissingLineCase& c = GetParam();
    engine.state().qc_reply = "1.05";
    engine.state().query_asked = true;
    // _DO needs a question answered with yes and _DC one answered with no, so the answer is taken
    // from the key in the row.
    engine.state().query_ok = c.line.starts_with("_DO");
    EXPECT_EQ(engine.execute_line(c.line), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // Nothing was run behind the condition, so only its own slot is used.
    EXPECT_EQ(engine.state().script_line, 1u);
}

// Blanks after the condition count as nothing. _CS, _CN, _AG and _IL share one message, while _CE,
// _DO and _DC have their own. The row for _CE quotes the full reply 1.05, where the row for _CS
// needs just a part of it.
INSTANTIATE_TEST_SUITE_P(Lines, ScriptInterpreterMissingLineTest,
                         ::testing::Values(MissingLineCase{"Cs", "_CS \"1\"   ", kNoLineAfterCsCn},
                                           MissingLineCase{"Cn", "_CN \"x\"", kNoLineAfterCsCn},
                                           MissingLineCase{"Ag", "_AG \"1\"", kNoLineAfterCsCn},
                                           MissingLineCase{"Il", "_IL \"9\"", kNoLineAfterCsCn},
                                           MissingLineCase{"Ce", "_CE \"1.05\"", kNoLineAfterCe},
                                           MissingLineCase{"Do", "_DO   ", kNoLineAfterDo},
                                           MissingLineCase{"Dc", "_DC ", kNoLineAfterDc}),
                         sim::CaseName());

// With a single quote in the line there is no telling where the condition ends, so _DM x is not
// run. The message quotes the whole line, and the script goes on.
TEST_F(ScriptInterpreterTest, AConditionWithoutItsClosingQuoteIsReportedAndRunsNothing) {
    engine.state().qc_reply = "1.05";
    EXPECT_EQ(engine.execute_line("_CS \"1.05 _DM x"), 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{unclosed_condition("_CS \"1.05 _DM x")}));
}

// --- Upload commands ------------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, UploadCommandsWithoutTheUploadStopTheScriptWithAMessage) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));
    for (const char* key : {"_LF", "_LA", "_LV", "_LD", "_LC", "_LP", "_LT"}) {
        platform.op().answer(false);  // nothing else may be asked
        // Messages pile up over the seven keys, so the count is compared with the one taken just
        // before this line.
        const std::size_t before = messages().size();
        EXPECT_EQ(engine.execute_line(std::string(key) + " x"), 0) << key;
        ASSERT_EQ(messages().size(), before + 1) << key;
        EXPECT_EQ(messages().back(), upload_unavailable(key));
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ScriptInterpreterTest, UploadCommandsAreRoutedWithTheWholeLineAndTheScriptState) {
    // Stands in for the upload. It records the lines it gets, changes the state for name_file and
    // returns 0 for load, so that the line, the state and the result can each be followed through
    // the engine.
    struct Upload : UploadCommands {
        std::vector<std::string> calls;
        int run_upload_command(Command command, std::string_view line,
                               ScriptState& state) override {
            calls.push_back(std::string(line));
            if (command == Command::name_file) {
                state.file_found = true;
            }
            return command == Command::load ? 0 : 1;
        }
    } upload;
    // The engine is handed a pointer, so upload has to live until the last execute_line below.
    engine.set_upload_commands(&upload);
    EXPECT_EQ(engine.execute_line("_LF image.bin "), 1);
    EXPECT_TRUE(engine.state().file_found);
    engine.state().qc_reply = "1.05";
    // The 0 that the handler returns for load comes back unchanged, even from behind a condition.
    EXPECT_EQ(engine.execute_line("_CS \"1\" _LD"), 0);
    // The trailing blank after image.bin arrives untouched, and the conditional line arrives
    // without its condition.
    EXPECT_EQ(upload.calls, (std::vector<std::string>{"_LF image.bin ", "_LD"}));
}

}  // namespace
}  // namespace quillon::script
