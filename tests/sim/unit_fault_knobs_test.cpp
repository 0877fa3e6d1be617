/*
 * Checks the options that make a UnitModel misbehave, and the text form in which they are given.
 * The first tests fill a UnitOptions by hand, build the unit from it, feed it bytes through
 * receive() and compare what reached the recording host with what the unit noted in lines(),
 * received() and stored(). One parameterised suite then measures the lengthened VER answer, and
 * another passes text to read_unit_knobs and checks both the message and the options it leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/unit_knobs.h"
#include "sim/unit_model.h"
#include "tests/support/case_name.h"

// The knobs that make the unit misbehave for the fault scenarios.
namespace quillon::sim {
namespace {

// Keeps every piece the unit sends, one entry per send.
class PieceHost : public UnitHost {
  public:
    std::vector<std::string> pieces;

    std::string all() const {
        std::string text;
        for (const auto& piece : pieces) {
            text += piece;
        }
        return text;
    }
    // A string_view owns no bytes, so each piece is copied into a string that outlasts the call.
    void send_to_tool(std::string_view bytes) override { pieces.emplace_back(bytes); }
    void set_cts(bool) override {}
    void drop_link() override { ++drops; }
    // Delayed actions are thrown away, so a test with this host sees only what the unit does at
    // once.
    void after_ms(int, std::function<void()>) override {}

    int drops = 0;
};

// "VER" drops the link as soon as it has come, before its CR, twice in all: what followed
// it in the same piece never arrived, and a new link forgets the half line.
TEST(UnitFaultKnobs, DropOnDropsTheLinkWhenALineBeginsWithTheTextAsOftenAsAsked) {
    UnitOptions options;
    options.echo = false;
    options.drop_on = "VER";
    options.drop_times = 2;
    PieceHost host;
    UnitModel unit(options, host);

    unit.receive("\rVER\r\n");
    EXPECT_EQ(host.drops, 1);
    EXPECT_EQ(unit.received(), std::vector<std::uint8_t>({'\r', 'V', 'E', 'R'}));
    unit.receive("\r");  // nothing is heard on a dropped link
    EXPECT_EQ(unit.lines(), std::vector<std::string>{""});

    unit.link_opened();
    // The second drop comes at the R, so "SION" and the CR go unheard. The third VER below finds
    // both drops used up and is served.
    unit.receive("VERSION\r");
    EXPECT_EQ(host.drops, 2);
    unit.link_opened();
    unit.receive("VER\r");
    EXPECT_EQ(host.drops, 2);
    // A half line kept from the second drop would have made the last entry "VERVER".
    EXPECT_EQ(unit.lines(), (std::vector<std::string>{"", "VER"}));
    // The first # answers the lone CR, the rest answers the last VER; neither VER that dropped the
    // link got an answer.
    EXPECT_EQ(host.all(), "#1.05\r\n#");
}

TEST(UnitFaultKnobs, CrAnswerAnswersOnlyAnEmptyLineWithTheText) {
    UnitOptions options;
    options.echo = false;
    options.cr_answer = "Ready";
    PieceHost host;
    UnitModel unit(options, host);

    unit.receive("\r");
    unit.receive("VER\r");
    EXPECT_EQ(host.all(), "Ready\r\n#1.05\r\n#");
}

TEST(UnitFaultKnobs, MuteAfterHeaderTakesTheFileAndThenAnswersNothing) {
    UnitOptions options;
    options.start_in_loader = true;
    options.mute_after_header = true;
    PieceHost host;
    UnitModel unit(options, host);

    unit.receive("\r");
    EXPECT_EQ(host.all(), "\r\n>");
    host.pieces.clear();

    unit.receive("LF 1000 3 c6 V1\r");
    unit.receive("BBB");  // 3 x 0x42 = 0xC6
    // The announced three bytes are complete, so these are command lines again: still recorded,
    // but no longer answered.
    unit.receive("\rVER\r");
    ASSERT_EQ(unit.stored().size(), 1u);
    EXPECT_TRUE(unit.stored()[0].checksum_ok());
    // The header's own echo comes before the unit falls silent; nothing after it.
    EXPECT_EQ(host.all(), "LF 1000 3 c6 V1\r\n");
    EXPECT_EQ(unit.lines().back(), "VER");
}

struct LongReplyCase {
    const char* name;
    std::int64_t bytes;
    char prompt;  // a prompt character that the filler would otherwise contain
    // Counted without the prompt that follows. "1.05\r\n" is 6 bytes and is the least that comes,
    // so asking for 0 or 3 still gives 6.
    std::size_t answer_size;
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside the type; a
// failure then prints the row's name instead of its raw bytes.
void PrintTo(const LongReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class LongReplyKnobTest : public ::testing::TestWithParam<LongReplyCase> {};

TEST_P(LongReplyKnobTest, AnswersVerWithThatManyBytesInOnePieceVersionLast) {
    const LongReplyCase& c = GetParam();
    UnitOptions options;
    options.echo = false;
    options.long_reply_bytes = c.bytes;
    options.prompt_char = c.prompt;
    PieceHost host;
    UnitModel unit(options, host);

    unit.receive("VER\r");

    ASSERT_EQ(host.pieces.size(), 1u);
    const std::string& piece = host.pieces[0];
    ASSERT_EQ(piece.size(), c.answer_size + 1);
    EXPECT_EQ(piece.back(), c.prompt);
    const std::string answer = piece.substr(0, c.answer_size);
    EXPECT_TRUE(answer.ends_with("\r\n1.05\r\n") || answer == "1.05\r\n") << answer;
    // The braces make a string of these two characters; parentheses would take the first as a
    // count.
    EXPECT_EQ(answer.find_first_of(std::string{c.prompt, options.loader_prompt_char}),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongReplyKnobTest,
                         ::testing::Values(LongReplyCase{"off", 0, '#', 6},
                                           LongReplyCase{"shorter_than_the_version", 3, '#', 6},
                                           LongReplyCase{"past_the_reply_buffer", 1500, '#', 1500},
                                           LongReplyCase{"a_letter_as_prompt", 200, 'c', 200}),
                         CaseName{});

struct KnobCase {
    const char* name;
    std::string text;
    std::string error;  // empty: accepted
    // Also run for refused rows, where it checks that the option still has its default.
    std::function<bool(const UnitOptions&)> holds;
};

void PrintTo(const KnobCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultKnobReadingTest : public ::testing::TestWithParam<KnobCase> {};

TEST_P(FaultKnobReadingTest, ReadsTheValueOrSaysWhatItWants) {
    const KnobCase& c = GetParam();
    UnitOptions options;
    EXPECT_EQ(read_unit_knobs(c.text, options), c.error);
    EXPECT_TRUE(c.holds(options));
}

// The refused numbers lie just outside their ranges: 16777217 is one above the limit, -1 and 0 are
// one below the lowest value allowed.
INSTANTIATE_TEST_SUITE_P(
    Knobs, FaultKnobReadingTest,
    ::testing::Values(
        KnobCase{"mute", "--mute-after-header", "",
                 [](const UnitOptions& o) { return o.mute_after_header; }},
        KnobCase{"long_reply", "--long-reply 1500", "",
                 [](const UnitOptions& o) { return o.long_reply_bytes == 1500; }},
        KnobCase{"long_reply_too_long", "--long-reply 16777217",
                 "--long-reply wants a whole number from 0 to 16777216, not \"16777217\"",
                 [](const UnitOptions& o) { return o.long_reply_bytes == 0; }},
        KnobCase{"cts_low", "--cts-low 250", "",
                 [](const UnitOptions& o) { return o.cts_low_ms == 250; }},
        KnobCase{"cts_low_negative", "--cts-low -1",
                 "--cts-low wants a whole number from 0 to 600000, not \"-1\"",
                 [](const UnitOptions& o) { return o.cts_low_ms == 0; }},
        KnobCase{"drop_on", "--drop-on VER --drop-times 3", "",
                 [](const UnitOptions& o) { return o.drop_on == "VER" && o.drop_times == 3; }},
        KnobCase{"drop_times_zero", "--drop-times 0",
                 "--drop-times wants a whole number from 1 to 1000000, not \"0\"",
                 [](const UnitOptions& o) { return o.drop_times == 1; }},
        KnobCase{"cr_answer", "--cr-answer Ready", "",
                 [](const UnitOptions& o) { return o.cr_answer == "Ready"; }}),
    CaseName{});

}  // namespace
}  // namespace quillon::sim
