/*
 * Drives a UnitModel as the tool would, byte by byte over receive(), and checks its command line,
 * its file loading and its timing and link faults. A file load has two phases: an LF header line
 * announces the size and checksum, then exactly that many bytes are taken as data before command
 * lines are read again. ScriptedHost collects the answers and holds delayed actions in a queue, so
 * no test waits for real time; a test calls run_later() to let them happen.
 */
#include "sim/unit_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quillon::sim {
namespace {

// A host that runs the unit's delayed actions when the test says time has passed.
class ScriptedHost : public UnitHost {
  public:
    std::string to_tool;
    std::vector<bool> cts_changes;
    int drops = 0;
    // Each entry is the delay asked for and its action. The delay is only recorded: run_later()
    // goes by the order of the queue.
    std::vector<std::pair<int, std::function<void()>>> later;

    void send_to_tool(std::string_view bytes) override { to_tool += bytes; }
    void set_cts(bool raised) override { cts_changes.push_back(raised); }
    void drop_link() override { ++drops; }
    void after_ms(int ms, std::function<void()> action) override {
        later.emplace_back(ms, std::move(action));
    }
    void run_later() {
        // The queue is emptied before any action runs, because an action may call after_ms() and
        // growing the vector would invalidate the loop over it. What is added meanwhile waits for
        // the next call.
        auto actions = std::move(later);
        later.clear();
        for (auto& [ms, action] : actions) {
            action();
        }
    }
};

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    // A char that is negative where char is signed becomes its value modulo 256, so '\xff' is
    // stored as 255.
    return {text.begin(), text.end()};
}

struct DialogueCase {
    const char* name;
    bool start_in_loader;
    bool never_loader;
    std::string sent;
    std::string answered;
};

class UnitDialogueTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(UnitDialogueTest, AnswersItsCommandLine) {
    const DialogueCase& c = GetParam();
    UnitOptions options;
    options.start_in_loader = c.start_in_loader;
    options.never_loader = c.never_loader;
    ScriptedHost host;
    UnitModel unit(options, host);
    unit.receive(c.sent);
    EXPECT_EQ(host.to_tool, c.answered);
}

// The echo turns a CR into CR LF, and an LF right after a CR adds no second line. In the backspace
// row the X is wiped on the tool's screen by "\b \b", and the line that is run is VER.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnitDialogueTest,
    ::testing::Values(
        DialogueCase{"CrShowsThePrompt", false, false, "\r", "\r\n#"},
        DialogueCase{"CrLfIsOneLineEnd", false, false, "\r\n", "\r\n#"},
        DialogueCase{"LoaderPromptInLoaderMode", true, false, "\r", "\r\n>"},
        DialogueCase{"LoaderWordEntersLoaderMode", false, false, "LOADR\r\n",
                     "LOADR\r\nLoader ready\r\n>"},
        DialogueCase{"NeverLoaderKeepsItsPrompt", false, true, "LOADR\r\n", "LOADR\r\n#"},
        DialogueCase{"VersionQuery", true, false, "VER\r", "VER\r\n1.05\r\n>"},
        DialogueCase{"BackspaceEditsTheLine", false, false, "VEX\bR\r", "VEX\b \bR\r\n1.05\r\n#"},
        DialogueCase{"UnknownCommand", false, false, "FOO\r", "FOO\r\nUnknown command: FOO\r\n#"},
        DialogueCase{"HeaderOutsideLoaderModeIsRefused", false, false, "LF 1000 3 6 V1\r",
                     "LF 1000 3 6 V1\r\nError: not in loader mode\r\n#"}),
    CaseName());

TEST(UnitModel, StoresExactlyTheAnnouncedBytesAfterTheHeaderAndChecksThem) {
    UnitOptions options;
    options.start_in_loader = true;
    ScriptedHost host;
    UnitModel unit(options, host);
    std::string data = "\x01\x02\r\n>#";
    // Added by itself, since a string built from a literal ends at the first null character.
    data.push_back('\0');
    data += "\xff";
    const auto checksum = UnitModel::checksum16(bytes_of(data));
    // The eight bytes add up to 1 + 2 + 13 + 10 + 62 + 35 + 0 + 255 = 378, so the header carries
    // size 8 and checksum 17a.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", checksum);
    unit.receive("LF 1000 " + std::to_string(data.size()) + " " + hex + " 3/7/2004_9:05:08\r");
    EXPECT_TRUE(unit.in_data_phase());
    host.to_tool.clear();
    // The split falls between the CR and the LF of the data, where a unit still reading lines
    // would go wrong.
    unit.receive(data.substr(0, 3));
    unit.receive(data.substr(3) + "\r");  // the CR after the data is a command again
    ASSERT_EQ(unit.stored().size(), 1u);
    const StoredFile& file = unit.stored()[0];
    EXPECT_EQ(file.data, bytes_of(data));
    EXPECT_EQ(file.load_address, "1000");
    EXPECT_EQ(file.version, "3/7/2004_9:05:08");
    EXPECT_TRUE(file.checksum_ok());
    EXPECT_EQ(host.to_tool, "\r\n>");  // no echo of the data, then the prompt for the CR
}

TEST(UnitModel, AnEmptyFileIsStoredAtOnceAndAWrongChecksumIsNoticed) {
    UnitOptions options;
    options.start_in_loader = true;
    ScriptedHost host;
    UnitModel unit(options, host);
    // With no bytes to wait for, the file is complete at the header's CR, and the next line is
    // read as a header again.
    unit.receive("LF 0 0 0 V\r");
    unit.receive("LF 0 2 5 V\r");
    unit.receive("ab");
    ASSERT_EQ(unit.stored().size(), 2u);
    EXPECT_TRUE(unit.stored()[0].data.empty());
    EXPECT_TRUE(unit.stored()[0].checksum_ok());
    EXPECT_FALSE(unit.stored()[1].checksum_ok());
    // This is the sum of what arrived, 0x61 + 0x62, not the 5 that the header announced.
    EXPECT_EQ(unit.stored()[1].checksum, 0xC3u);
}

TEST(UnitModel, ChecksumIsTheSumOfBytesModulo65536) {
    // 258 x 255 = 65790, which wraps to 254. The next case, 257 x 255 = 65535, is the largest sum
    // that does not wrap.
    EXPECT_EQ(UnitModel::checksum16(std::vector<std::uint8_t>(258, 0xFF)), (258u * 255u) & 0xFFFFu);
    EXPECT_EQ(UnitModel::checksum16(std::vector<std::uint8_t>(257, 0xFF)), 0xFFFFu);
    EXPECT_EQ(UnitModel::checksum16({}), 0u);
}

TEST(UnitModel, HoldsCtsLowAfterEachPieceOfData) {
    UnitOptions options;
    options.start_in_loader = true;
    options.cts_low_ms = 30;
    ScriptedHost host;
    UnitModel unit(options, host);
    unit.receive("LF 0 4 0 V\r");
    unit.receive(std::string(4, '\0'));
    // The header was a piece too, but only the data lowered CTS; it rises again in the delayed
    // action.
    EXPECT_EQ(host.cts_changes, std::vector<bool>{false});
    host.run_later();
    EXPECT_EQ(host.cts_changes, (std::vector<bool>{false, true}));
}

TEST(UnitModel, DropsTheLinkAfterTheConfiguredCountAndHearsNothingMore) {
    UnitOptions options;
    options.drop_after_bytes = 5;
    ScriptedHost host;
    UnitModel unit(options, host);
    unit.receive("VER\r\nVER\r\n");
    EXPECT_EQ(host.drops, 1);
    EXPECT_EQ(unit.received().size(), 5u);
    unit.receive("\r");
    EXPECT_EQ(unit.received().size(), 5u);
}

TEST(UnitModel, ANewLinkAfterADropIsServedAgainWithTheHalfFileForgotten) {
    UnitOptions options;
    options.start_in_loader = true;
    options.drop_after_bytes = 12;
    ScriptedHost host;
    UnitModel unit(options, host);
    // The header with its CR is 11 bytes, so the twelfth is the "a": one of four data bytes is in
    // when the link drops, and the "b" is not heard.
    unit.receive("LF 0 4 0 V\rab");  // the link drops inside the data
    EXPECT_EQ(host.drops, 1);
    unit.link_opened();
    host.to_tool.clear();
    // If the unit were still waiting for the old file's data, this CR and the start of the header
    // would be swallowed as its missing bytes.
    unit.receive("\rLF 0 2 c3 V\rab");
    EXPECT_EQ(host.to_tool, "\r\n>LF 0 2 c3 V\r\n");  // prompt, then the echoed header
    ASSERT_EQ(unit.stored().size(), 1u);
    EXPECT_EQ(unit.stored()[0].data, bytes_of("ab"));
    EXPECT_EQ(host.drops, 1);  // dropped once only
}

TEST(UnitModel, SilentAndLatencyAndFlood) {
    ScriptedHost silent_host;
    UnitOptions silent;
    silent.silent = true;
    UnitModel quiet(silent, silent_host);
    quiet.receive("VER\r");
    EXPECT_EQ(silent_host.to_tool, "");
    EXPECT_EQ(quiet.lines(), std::vector<std::string>{"VER"});

    ScriptedHost slow_host;
    UnitOptions slow;
    slow.reply_latency_ms = 300;
    UnitModel late(slow, slow_host);
    late.receive("\r");
    // The echo is not delayed, only the prompt is.
    EXPECT_EQ(slow_host.to_tool, "\r\n");
    ASSERT_EQ(slow_host.later.size(), 1u);
    EXPECT_EQ(slow_host.later[0].first, 300);
    slow_host.run_later();
    EXPECT_EQ(slow_host.to_tool, "\r\n#");

    ScriptedHost flood_host;
    UnitOptions flood;
    flood.flood_bytes = 2500;
    UnitModel flooding(flood, flood_host);
    flooding.receive("\r");
    // One pass runs only what was queued before it, so passes are repeated until none leaves
    // anything behind.
    while (!flood_host.later.empty()) {
        flood_host.run_later();
    }
    // The two extra bytes are the echoed CR LF; no prompt follows the flood.
    EXPECT_EQ(flood_host.to_tool.size(), 2u + 2500u);
    EXPECT_EQ(flood_host.to_tool.find_first_of("#>"), std::string::npos);
}

}  // namespace
}  // namespace quillon::sim
