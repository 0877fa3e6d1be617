/*
 * Feeds short scripts held in memory to check_script_text and compares the findings, without
 * running a script or attaching a unit. One table pairs scripts with the line numbers expected in
 * the findings and a phrase from the first reason. A second table holds single lines around the
 * length limit and looks for one particular warning. Between them a loop walks kCommandTable, so a
 * key listed there but unknown to the checker fails. The folder passed in matters to _LF:
 * firmware.bin is written there before the first table runs, and scripts name it relative to that
 * folder.
 */
#include "script_engine/script_checker.h"

#include <gtest/gtest.h>

#include "script_engine/command_table.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::script {
namespace {

// An empty lines list means the checker must stay silent. An empty first_reason_part skips the
// wording check, so such a case pins only the line numbers.
struct CheckCase {
    const char* name;
    std::string script;
    std::vector<int> lines;              // the lines found, in order
    std::string first_reason_part = {};  // a part of the first finding's reason
};

class ScriptCheckerTest : public ::testing::TestWithParam<CheckCase> {
  protected:
    // Runs once, before the suite's first case. Without a file that opens, CleanScript and the
    // raw-send cases would gain findings for their _LF lines. The temporary stream is destroyed at
    // the end of the statement, so the file is closed before a case looks at it.
    static void SetUpTestSuite() {
        std::ofstream(dir() / "firmware.bin", std::ios::binary) << "\x01\x02";
    }
    static std::filesystem::path dir() {
        // The static initializer creates the folder on the first call, and later calls return the
        // same path. Setup and cases therefore agree on the place.
        static const std::filesystem::path path = [] {
            auto made = std::filesystem::temp_directory_path() / "quillon-checker-test";
            std::filesystem::create_directories(made);
            return made;
        }();
        return path;
    }
};

TEST_P(ScriptCheckerTest, NamesTheLinesThatCannotDoWhatTheySeemToWant) {
    const CheckCase& c = GetParam();
    const std::vector<Finding> findings = check_script_text(c.script, dir());
    // The vector keeps order and duplicates, so two findings on one line appear as that number
    // twice and fail a case that expects it once.
    std::vector<int> lines;
    for (const Finding& finding : findings) {
        lines.push_back(finding.line);
    }
    EXPECT_EQ(lines, c.lines);
    // EXPECT_EQ above does not end the test, so the empty check keeps findings[0] from being read
    // when a script that should have been reported was not.
    if (!c.first_reason_part.empty() && !findings.empty()) {
        EXPECT_NE(findings[0].reason.find(c.first_reason_part), std::string::npos)
            << findings[0].reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCheckerTest,
    ::testing::Values(
        CheckCase{"CleanScript",
                  "; a comment\n_TC \"^M\"\n_QC \"VER\"\n_AL \"2\" _DM \"old\"\n_DY 3\n"
                  "_LF firmware.bin\n_LA 1000\n_LV DATE\n_LD\n_DQ \"Go?\"\n_DC _FI\n",
                  {}},
        CheckCase{"LowerCaseKeyIsSuggested", "_tc \"^M\"\n", {1}, "did you mean _TC?"},
        CheckCase{"OneLetterAwayIsSuggested", "_QX \"VER\"\n", {1}, "did you mean _QC?"},
        CheckCase{"UnknownKeyWithoutSuggestion", "_ZZ\n", {1}, "names no command"},
        CheckCase{"CommentedLineIsNotChecked", "; _zz broken\nfree text ; _tc\n", {}},
        CheckCase{"FreeTextBeforeTheKeyCounts", "step 1: _tc \"^M\"\n", {1}, "_TC"},
        CheckCase{"MissingQuote", "_SC hello\n", {1}, "double quotes"},
        CheckCase{"MissingClosingQuote", "_DM \"Done\n", {1}, "'e' is dropped"},
        // The blank is what gets dropped; the quote stays in the text.
        CheckCase{"BlankAfterClosingQuote",
                  "_DM \"Done\" \n",
                  {1},
                  "the quote becomes part of the text 'Done\"'"},
        CheckCase{"TabAfterClosingQuote", "_SC \"VER\"\t\n", {1}, "'VER\"'"},
        CheckCase{"NoSecondQuoteAtAll", "_SC \"VER \n", {1}, "no closing double quote"},
        CheckCase{"MissingFolderIsNoFile", "_LF .\n_LA 1000\n", {1, 2}, "cannot be opened"},
        CheckCase{"PromptCharNeedsNoClosingQuote", "_PC \"$\n", {}},
        CheckCase{"UnclosedCondition", "_CS \"1.05\n", {1}, "no closing double quote"},
        CheckCase{"QuoteInsideTheConditionEndsIt",
                  "_CS \"1.05 _DM \"x\"\n",
                  {1},
                  "does not begin with _"},
        CheckCase{"ConditionWithoutQuote", "_AG 2 _FI\n", {1}, "double quotes"},
        CheckCase{"NothingAfterCondition", "_CS \"1.05\"\n", {1}, "nothing follows"},
        CheckCase{"ConditionalLineIsCheckedToo", "_CS \"1\" _dm \"x\"\n", {1}, "_DM"},
        CheckCase{"ConditionalLineWithoutUnderscore",
                  "_CS \"1\" DM \"x\"\n",
                  {1},
                  "does not begin with _"},
        CheckCase{"WordWithoutBlank", "_DY5\n", {1}, "needs a blank"},
        CheckCase{"DelayNotANumber", "_DY two\n", {1}, "needs a number"},
        CheckCase{"NegativePause", "_LP -3\n", {1}, "negative"},
        CheckCase{
            "AnswerTestBeforeAnyQuestion", "_DO _FI\n_DQ \"?\"\n_DO _FI\n", {1}, "before any _DQ"},
        CheckCase{"LoadAddressWithoutFile", "_LA 1000\n_LV V1\n_LD\n", {1, 2, 3}, "_LA"},
        CheckCase{"MissingFile", "_LF nowhere.bin\n_LA 1000\n", {1, 2}, "cannot be opened"},
        CheckCase{"RawSendAfterFileOnly", "_LF firmware.bin\n_LD\n", {2}, "raw"},
        CheckCase{"SecondLoadNeedsItsOwnSequence",
                  "_LF firmware.bin\n_LA 1\n_LV V\n_LD\n_LD\n",
                  {5},
                  "raw"},
        CheckCase{"LoadInsideAConditionIsNotJudged",
                  "_CS \"x\" _LF firmware.bin\n_LA 1\n_LV V\n_LD\n",
                  {}},
        CheckCase{"CrLfLinesAreCheckedAlike", "_tc \"^M\"\r\n_DM \"ok\"\r\n", {1}},
        CheckCase{"LastLineWithoutLineEnd", "_DM \"ok\"\n_fi", {2}},
        CheckCase{"LongLine", "_DM \"" + std::string(300, 'a') + "\"\n", {1}, "306 characters"}),
    sim::CaseName());

// The checker knows every key the interpreter performs: both read the one command table.
TEST(ScriptCheckerTableTest, EveryCommandOfTheTableIsKnown) {
    // The quoted x does not suit every command, so other findings may turn up here. Only the
    // reason for an unknown key counts as a failure.
    for (const CommandInfo& info : kCommandTable) {
        for (const Finding& finding :
             check_script_text(std::string(info.key) + " \"x\"\n", std::filesystem::path("."))) {
            EXPECT_EQ(finding.reason.find("names no command"), std::string::npos) << info.key;
        }
    }
}

struct SentLengthCase {
    const char* name;
    std::string line;
    bool too_long;
};
// gtest finds this through the namespace of SentLengthCase and prints the name instead of a line
// of up to several hundred characters.
void PrintTo(const SentLengthCase& row, std::ostream* out) {
    *out << row.name;
}

class ScriptCheckerSentLengthTest : public ::testing::TestWithParam<SentLengthCase> {};

// A text longer than one command stops the script when its line comes; the checker says so
// beforehand, counting what the command really sends.
TEST_P(ScriptCheckerSentLengthTest, WarnsOfATextThatWouldStopTheScript) {
    const std::vector<Finding> findings =
        check_script_text(GetParam().line + "\n", std::filesystem::temp_directory_path());
    // Findings with other reasons are passed over. SendAtTheLimit is itself a line of 404
    // characters, longer than the 306 already reported in LongLine, yet must not draw this
    // warning.
    bool warned = false;
    for (const Finding& finding : findings) {
        warned = warned || finding.reason.find("the script stops there") != std::string::npos;
    }
    EXPECT_EQ(warned, GetParam().too_long);
}

// Adds six characters around the text: the three of the key, a blank and two quotes. The limits
// below concern the text and not this longer line.
std::string quoted_line(const char* key, const std::string& text) {
    return std::string(key) + " \"" + text + "\"";
}

// The pairs sit on both sides of the limit. With _SC, 398 characters and the CR make 399 and pass;
// with _SR, 399 and the CR make 400 and are reported. _TC is given no CR in the count, so 399
// passes and 400 does not.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptCheckerSentLengthTest,
    ::testing::Values(
        // _SC adds a CR: 398 characters of text are the most.
        SentLengthCase{"SendAtTheLimit", quoted_line("_SC", std::string(398, 'a')), false},
        SentLengthCase{"SendOverTheLimit", quoted_line("_SR", std::string(399, 'a')), true},
        // Each ^M is one character on the wire.
        SentLengthCase{"EscapesCountOnce", quoted_line("_SC", std::string(300, 'a') + "^M^M"),
                       false},
        SentLengthCase{"TestAtTheLimit", quoted_line("_TC", std::string(399, 'a')), false},
        SentLengthCase{"TestOverTheLimit", quoted_line("_TC", std::string(400, 'a')), true},
        SentLengthCase{"QueryOverTheLimit", quoted_line("_QC", std::string(400, 'a')), true},
        SentLengthCase{"MessagesHaveNoLimit", quoted_line("_DM", std::string(600, 'a')), false}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::script
