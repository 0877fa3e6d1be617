/*
 * Checks how the script text helpers read integers, versions, escapes and arguments from a line.
 * Tables of inputs drive two parameterized tests, and plain tests compare literal calls. Malformed
 * input shows up in the return value: 0 or a limit for an integer, an empty optional for a version
 * or argument, a form value for a condition. The tests share no state.
 */
#include "script_engine/script_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace quillon::script {
namespace {

struct NumberCase {
    const char* name;
    std::string text;
    int value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptTextNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScriptTextNumberTest, ReadsLikeADecimalInteger) {
    EXPECT_EQ(read_int(GetParam().text), GetParam().value);
}

// Only blanks are skipped before a number, hence 0 for a leading tab. An optional sign and the
// digits up to the first other character follow: "12ab3" gives 12, while "- 4" gives 0 because a
// blank follows the sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptTextNumberTest,
    ::testing::Values(NumberCase{"Plain", "42", 42}, NumberCase{"LeadingBlanks", "   7", 7},
                      NumberCase{"LeadingTabIsNoBlank", "\t7", 0},
                      NumberCase{"BlankThenTab", " \t7", 0},
                      NumberCase{"LeadingCarriageReturn", "\r7", 0}, NumberCase{"Plus", "+5", 5},
                      NumberCase{"Minus", "-3x", -3},
                      NumberCase{"StopsAtOtherCharacter", "12ab3", 12},
                      NumberCase{"NoDigits", "abc", 0}, NumberCase{"SignAlone", "-", 0},
                      NumberCase{"Empty", "", 0}, NumberCase{"BlankAfterSign", "- 4", 0},
                      NumberCase{"TooLargeIsClamped", "99999999999999999999", INT_MAX},
                      NumberCase{"TooSmallIsClamped", "-99999999999999999999", INT_MIN}),
    sim::CaseName());

struct VersionCase {
    const char* name;
    std::string text;
    std::optional<std::pair<int, int>> version;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptTextVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ScriptTextVersionTest, ReadsMajorPointMinor) {
    const auto version = read_version(GetParam().text);
    // Ends the test when only one side holds a version; the dereference of the expected value
    // below relies on that.
    ASSERT_EQ(version.has_value(), GetParam().version.has_value());
    if (version) {
        EXPECT_EQ(std::make_pair(version->major, version->minor), *GetParam().version);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptTextVersionTest,
    ::testing::Values(VersionCase{"LeadingZeroDoesNotCount", "1.05", std::pair{1, 5}},
                      VersionCase{"FollowedByText", "2.10 build 3#>", std::pair{2, 10}},
                      VersionCase{"WhiteSpaceBeforeEitherNumber", "  3. 4", std::pair{3, 4}},
                      VersionCase{"SignedNumbers", "-1.+2", std::pair{-1, 2}},
                      VersionCase{"BlankBeforeThePoint", "1 .5", std::nullopt},
                      VersionCase{"NoPoint", "105", std::nullopt},
                      VersionCase{"NoMinor", "1.", std::nullopt},
                      VersionCase{"Word", "Ready 1.05", std::nullopt},
                      VersionCase{"Empty", "", std::nullopt}),
    sim::CaseName());

TEST(ScriptTextTest, EscapesAreScannedFromTheLeftAndNeverOverlap) {
    // At position 0 the text reads "^^", which is no match, so the first ^ is copied and the match
    // starts at position 1. A doubled ^ therefore does not protect the escape.
    EXPECT_EQ(replace_escape("^^M", "^M", '\r'), "^\r");
    EXPECT_EQ(replace_escape("^M^M", "^M", '\r'), "\r\r");
    EXPECT_EQ(replace_escape("a^", "^M", '\r'), "a^");
    EXPECT_EQ(replace_escape("\\\\r", "\\r", '\r'), "\\\r");
}

TEST(ScriptTextTest, ArgumentFormsNeverReachBeyondTheLine) {
    EXPECT_EQ(quoted_text("_SC \"ab\""), "ab");
    EXPECT_EQ(quoted_text("_SC \""), "");
    EXPECT_EQ(quoted_text("_SC ab"), std::nullopt);
    EXPECT_EQ(word_argument("_DY"), std::nullopt);
    // Blanks with nothing behind them give an empty argument, a missing blank gives none, so a
    // caller can tell the two apart.
    EXPECT_EQ(word_argument("_DY   "), "");
    EXPECT_EQ(word_argument("_LF  a b "), "a b ");
    EXPECT_EQ(condition_parts("_CS \"x").form, ConditionForm::unclosed);
    EXPECT_EQ(condition_parts("_CS x").form, ConditionForm::no_quote);
    const ParsedCondition parsed = condition_parts("_CS \"a b\"   _DM \"c\"");
    EXPECT_EQ(parsed.form, ConditionForm::complete);
    EXPECT_EQ(parsed.parts.text, "a b");
    // The blanks before the second command are dropped and its quotes kept, which leaves a
    // complete script line.
    EXPECT_EQ(parsed.parts.conditional_line, "_DM \"c\"");
}

}  // namespace
}  // namespace quillon::script
