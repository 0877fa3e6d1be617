/*
 * Checks the script commands that run the rest of their line only under a condition. One group
 * compares the last reply held in the engine's state, as a version or as text; the other asks for
 * the operator's last answer to a question. A condition's effect is seen through a _DM command
 * placed behind it, whose text lands in messages(). Reply and answer both live in the engine's
 * state, so they outlast the line that set them, and the answer outlasts the script as well.
 */
#include <ostream>
#include <string>
#include <vector>

#include "script_engine/script_messages.h"
#include "tests/script_engine/script_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::script {
namespace {

using ScriptConditionTest = ScriptFixture;

// --- Conditions over the last reply -----------------------------------------------------

struct ConditionCase {
    const char* name;
    std::string reply;  // qc_reply
    std::string condition;
    // False covers both a condition that does not hold and one that cannot be judged; `messages`
    // tells them apart.
    bool runs;
    std::vector<std::string> messages = {};  // besides "ran"
};

void PrintTo(const ConditionCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptConditionReplyTest : public ScriptFixture,
                                 public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ScriptConditionReplyTest, RunsTheConditionalLineWhenTheConditionHolds) {
    const ConditionCase& c = GetParam();
    // Written straight into the state, so the rows need neither a unit nor a query.
    engine.state().qc_reply = c.reply;
    // Returns 1 whether or not the condition holds: a false condition is a normal result and not
    // an error.
    EXPECT_EQ(engine.execute_line(c.condition + " _DM \"ran\""), 1);
    // The condition's own message comes before "ran", because it is judged before the rest of the
    // line is executed.
    std::vector<std::string> expected = c.messages;
    if (c.runs) {
        expected.push_back("ran");
    }
    EXPECT_EQ(messages(), expected);
    // The conditional command counts as a line of its own: 1 for the condition, and 1 more when it
    // runs.
    EXPECT_EQ(engine.state().script_line, c.runs ? 2u : 1u);
}

// Version parts compare as numbers, not as text: in "1.05" the minor part is 5, so it is less than
// 10 and equal to that of "1.5". A reply without both parts is no version, which shows a message
// even for _AG, where only the major part matters. In "TabBeforeTheNumber" the tab makes the
// wanted number 0, so major 1 passes although the text says 2; in "CrBeforeTheNumber" minor 5 is
// not less than 0, so the line does not run.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScriptConditionReplyTest,
    ::testing::Values(
        // Version 1.05: major 1, minor 5.
        ConditionCase{"V105MajorAtLeast1", "1.05", "_AG \"1\"", true},
        ConditionCase{"V105MajorAtLeast2", "1.05", "_AG \"2\"", false},
        ConditionCase{"V105MajorLess2", "1.05", "_AL \"2\"", true},
        ConditionCase{"V105MajorLess1", "1.05", "_AL \"1\"", false},
        ConditionCase{"V105MinorAtLeast5", "1.05", "_IG \"5\"", true},
        ConditionCase{"V105MinorAtLeast6", "1.05", "_IG \"6\"", false},
        ConditionCase{"V105MinorLess10", "1.05", "_IL \"10\"", true},
        ConditionCase{"V105MinorLess5", "1.05", "_IL \"5\"", false},
        ConditionCase{"V15MinorIsAlso5", "1.5", "_IG \"5\"", true},
        ConditionCase{"NumberWithBlanksAndText", "1.05", "_AG \"  1 or later\"", true},
        ConditionCase{"ConditionWithoutDigitsIsZero", "1.05", "_AG \"any\"", true},
        ConditionCase{"TrailingPromptIsIgnored", "1.05#", "_IG \"5\"", true},
        // Version 2.0: only the named number is compared.
        ConditionCase{"V20MinorAtLeast5", "2.0", "_IG \"5\"", false},
        ConditionCase{"V20MajorAtLeast2", "2.0", "_AG \"2\"", true},
        ConditionCase{"V20MinorLess5", "2.0", "_IL \"5\"", true},
        // A word, or nothing: no version.
        ConditionCase{"WordMajor", "Ready", "_AG \"1\"", false, {kNoVersionInfo}},
        ConditionCase{"WordMinor", "Ready", "_IL \"9\"", false, {kNoVersionInfo}},
        ConditionCase{"EmptyMajor", "", "_AL \"9\"", false, {kNoVersionInfo}},
        ConditionCase{"NoMinor", "2", "_AG \"1\"", false, {kNoVersionInfo}},
        // Texts.
        ConditionCase{"EqualsExactly", "1.05", "_CE \"1.05\"", true},
        ConditionCase{"EqualsIsNotAPrefix", "1.05", "_CE \"1.0\"", false},
        ConditionCase{"EqualsMindsCase", "Ready", "_CE \"READY\"", false},
        ConditionCase{"ContainsPart", "Ready", "_CS \"ead\"", true},
        ConditionCase{"ContainsMindsCase", "Ready", "_CS \"EAD\"", false},
        ConditionCase{"LacksAbsent", "Ready", "_CN \"x\"", true},
        ConditionCase{"LacksPresent", "Ready", "_CN \"R\"", false},
        ConditionCase{"EmptyEqualsEmpty", "", "_CE \"\"", true},
        ConditionCase{"EmptyContainsEmpty", "", "_CS \"\"", true},
        ConditionCase{"EmptyContainsNoText", "", "_CS \"1\"", false},
        ConditionCase{"EmptyLacksAnyText", "", "_CN \"1\"", true},
        ConditionCase{"EscapedCrNeverContained", "1.05", "_CS \"1.05\\r\"", false},
        ConditionCase{"EscapedLfAlwaysLacking", "1.05", "_CN \"\\n\"", true},
        ConditionCase{"EscapedCrInVersionText", "1.05", "_AG \"1\\r\"", true},
        // A tab or a line end before the number is no blank: the number is 0.
        ConditionCase{"TabBeforeTheNumber", "1.05", "_AG \"\t2\"", true},
        ConditionCase{"CrBeforeTheNumber", "1.05", "_IL \"\\r9\"", false},
        ConditionCase{"NoQuoteDoesNothing", "1.05", "_CS 1", false}),
    sim::CaseName());

// --- Questions ------------------------------------------------------------------------------

TEST_F(ScriptConditionTest, AnswerConditionsDoNothingBeforeTheFirstQuestion) {
    // With no question asked yet, neither "ok" nor "cancel" counts as the answer, so both lines
    // are passed over without an error.
    EXPECT_EQ(engine.execute_line("_DO _DM \"ok\""), 1);
    EXPECT_EQ(engine.execute_line("_DC _DM \"cancel\""), 1);
    EXPECT_TRUE(platform.op().boxes().empty());
}

struct AnswerCase {
    const char* name;
    bool ok;
    std::string shown;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptConditionAnswerTest : public ScriptFixture,
                                  public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ScriptConditionAnswerTest, TheLastAnswerChoosesTheLineInThisScriptAndTheNext) {
    const AnswerCase& c = GetParam();
    // Given before the script runs, because _DQ needs the operator's answer while it is being
    // executed.
    platform.op().answer(c.ok);
    run("_DQ \"Go?\"\n_DO _DM \"ok\"\n_DC _DM \"cancel\"\n");
    // Asks nothing itself, so the second message can only come from the answer kept from the
    // script before.
    run("_DO _DM \"ok\"\n_DC _DM \"cancel\"\n");
    // Lists the _DM texts but not the question; one entry from each of the two scripts.
    EXPECT_EQ(messages(), (std::vector<std::string>{c.shown, c.shown}));
    EXPECT_TRUE(engine.state().query_asked);
    EXPECT_EQ(engine.state().query_ok, c.ok);
}

INSTANTIATE_TEST_SUITE_P(Answers, ScriptConditionAnswerTest,
                         ::testing::Values(AnswerCase{"Ok", true, "ok"},
                                           AnswerCase{"Cancel", false, "cancel"}),
                         sim::CaseName());

TEST_F(ScriptConditionTest, AQuestionWithoutQuoteAsksNothingAndChangesNothing) {
    EXPECT_EQ(engine.execute_line("_DQ Go?"), 1);
    EXPECT_TRUE(platform.op().boxes().empty());
    // Without a quoted text no answer is recorded either, so a following _DO or _DC would still
    // find no question.
    EXPECT_FALSE(engine.state().query_asked);
}

TEST_F(ScriptConditionTest, AnAnswerConditionWithoutBlankDoesNothing) {
    platform.op().answer(true);
    // An answer of OK is in place first, so the missing blank is the only reason left for _DO not
    // to run its command.
    engine.execute_line("_DQ \"Go?\"");
    EXPECT_EQ(engine.execute_line("_DO_DM \"ok\""), 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScriptConditionTest, ABranchOnTheUnitsVersionAfterAQuery) {
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial));  // answers VER with 1.05
    // The reply 1.05 makes _AL "2" true and _AG "2" false, so one of the first two messages
    // appears. The last line chains two conditions: _CE must hold before _IG is looked at, and
    // both must hold for the message.
    EXPECT_EQ(run("_QC \"VER\"\n"
                  "_AL \"2\" _DM \"Version below 2\"\n"
                  "_AG \"2\" _DM \"Version 2 or later\"\n"
                  "_CE \"1.05\" _IG \"5\" _DM \"Exactly 1.05\"\n"),
              1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Version below 2", "Exactly 1.05"}));
    EXPECT_EQ(view.last_status(), kStatusSuccess);
}

}  // namespace
}  // namespace quillon::script
