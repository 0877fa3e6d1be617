/*
 * Checks how the output of runs is cut into lines and shown. LineSplitter turns arriving pieces
 * into lines, ProductionConsole writes lines while it keeps a live table at the bottom of a
 * terminal, and table_lines and verdict_line lay out the text. The console tests compare the exact
 * bytes in two string streams, cursor movements included, and pass the time to draw() by hand, so
 * no test waits.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/production/line_splitter.h"
#include "cli/production/live_table.h"
#include "cli/production/production_console.h"
#include "cli/production/verdict_line.h"
#include "tests/support/case_name.h"

namespace quillon::cli::production {
namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;  // as they arrive
    std::vector<std::string> lines;   // handed on, the end of the stream included
};

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

// What is left without a line end is handed on by finish(): "k\nnext" completes "status: ok" at
// once and "next" only at the end. A stream that ends in a line end gives no extra empty line.
TEST_P(LineSplitterTest, HandsOnWholeLinesWhateverPiecesTheyArriveIn) {
    std::vector<std::string> lines;
    LineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
    for (const std::string& piece : GetParam().pieces) {
        splitter.feed(piece);
    }
    splitter.finish();
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LineSplitterTest,
    ::testing::Values(
        SplitCase{"TwoLinesInOnePiece", {"a\nb\n"}, {"a", "b"}},
        SplitCase{"ALineCutAcrossPieces", {"sta", "tus: o", "k\nnext"}, {"status: ok", "next"}},
        // The unit's line ends are CR LF: the CR stays, so no byte of its output is lost.
        SplitCase{"CrLfKeepsItsCr", {"VER 2.05\r\n#"}, {"VER 2.05\r", "#"}},
        SplitCase{"EmptyLinesStay", {"\n\na\n"}, {"", "", "a"}}, SplitCase{"NothingAtAll", {}, {}}),
    sim::CaseName());

// The splitter may go past kLongest by at most the block that took it there, which is the bound
// checked for each piece. The sum shows that cutting loses and repeats nothing.
TEST(LineSplitter, AFloodWithoutLineEndsIsHandedOnInBoundedPieces) {
    std::vector<std::size_t> sizes;
    LineSplitter splitter([&sizes](std::string_view line) { sizes.push_back(line.size()); });
    const std::string block(1000, 'x');
    std::size_t sent = 0;
    while (sent < 3 * LineSplitter::kLongest) {
        splitter.feed(block);
        sent += block.size();
    }
    splitter.finish();
    EXPECT_GE(sizes.size(), 3u);
    std::size_t handed_on = 0;
    for (const std::size_t size : sizes) {
        EXPECT_LE(size, LineSplitter::kLongest + block.size());
        handed_on += size;
    }
    EXPECT_EQ(handed_on, sent);
}

TEST(FitToColumns, CountsCharactersNotBytesAndBlanksControls) {
    EXPECT_EQ(fit_to_columns("abcdef", 4), "abcd");
    // "é" is two bytes and one column; a cut never splits it.
    EXPECT_EQ(fit_to_columns("caf\xc3\xa9s", 4), "caf\xc3\xa9");
    // Tab, CR and ESC each become one space, so none of them can move the cursor. The result is
    // not padded to the 10 columns.
    EXPECT_EQ(fit_to_columns("a\tb\rc\x1b[", 10), "a b c [");
    EXPECT_EQ(fit_to_columns("abc", 0), "");
}

// columns is captured by value, so the callback stays usable after this function has returned.
Terminal terminal(bool live, bool out_shares_it, int columns = 40) {
    return {live, out_shares_it, [columns] { return columns; }};
}

// Moves the cursor up two lines and back to the first column, which fits the two-line tables of
// these tests.
constexpr const char* kUp2 = "\x1b[2A\r";

TEST(ProductionConsole, OffATerminalLinesGoOutAsTheyAreAndNoTableIsDrawn) {
    std::ostringstream out;
    std::ostringstream err;
    ProductionConsole console(out, err, terminal(false, false));
    console.show_live({"UNIT  STATE", "a     running"});
    console.draw(0);
    console.out_line("[a] 1.05");
    console.err_line("[a] status: ok");
    console.settle();
    EXPECT_EQ(out.str(), "[a] 1.05\n");
    EXPECT_EQ(err.str(), "[a] status: ok\n");
}

// Each table line erases what is left of its row with ESC[K, and ESC[J then clears all below.
// Taking the table away makes the next draw due at once, so draw(1) writes although only 1 ms has
// passed. The streams are separate, so the order between them is not checked here.
TEST(ProductionConsole, OnATerminalTheTableStaysBelowTheLinesThatScrollAboveIt) {
    std::ostringstream out;
    std::ostringstream err;
    ProductionConsole console(out, err, terminal(true, true));
    console.show_live({"UNIT  STATE", "a     running"});
    console.draw(0);
    const std::string first_table = err.str();
    EXPECT_EQ(first_table, "UNIT  STATE\x1b[K\na     running\x1b[K\n\x1b[J");

    // A line of the unit's output on the same terminal: the table goes first, and is drawn
    // again after it at the next draw, however soon.
    console.out_line("[a] 1.05");
    EXPECT_EQ(err.str(), first_table + kUp2 + "\x1b[J");
    EXPECT_EQ(out.str(), "[a] 1.05\n");
    console.draw(1);
    EXPECT_EQ(err.str().substr(err.str().size() - first_table.size()), first_table);
}

TEST(ProductionConsole, AChangedTableIsRedrawnInPlaceAtMostEveryFifthOfASecond) {
    std::ostringstream out;
    std::ostringstream err;
    ProductionConsole console(out, err, terminal(true, false));
    console.show_live({"UNIT", "a 10%"});
    console.draw(1000);
    const std::size_t drawn = err.str().size();
    console.show_live({"UNIT", "a 20%"});
    console.draw(1000 + ProductionConsole::kRedrawMs - 1);
    EXPECT_EQ(err.str().size(), drawn);
    console.draw(1000 + ProductionConsole::kRedrawMs);
    EXPECT_EQ(err.str().substr(drawn), std::string(kUp2) + "UNIT\x1b[K\na 20%\x1b[K\n\x1b[J");

    // Output on another device (a file) leaves the table alone.
    console.out_line("[a] text");
    EXPECT_EQ(out.str(), "[a] text\n");
    // The redraw itself starts at drawn with this same sequence. Searching from one byte later
    // skips it and finds only a further one.
    EXPECT_EQ(err.str().find("\x1b[2A", drawn + 1), std::string::npos);
}

// A width of 11 leaves 10 columns. Table lines have to stay on one screen row each, because the
// console goes up by the number of lines it drew.
TEST(ProductionConsole, TableLinesAreCutOneColumnShortOfTheWidth) {
    std::ostringstream out;
    std::ostringstream err;
    ProductionConsole console(out, err, terminal(true, false, 11));
    console.show_live({"0123456789ABCDEF"});
    console.settle();
    EXPECT_EQ(err.str(), "0123456789\x1b[K\n\x1b[J");
    // Settled, it stays on the screen: the next line goes below it.
    console.err_line("summary: 1 of 1 units succeeded");
    EXPECT_EQ(err.str(), "0123456789\x1b[K\n\x1b[Jsummary: 1 of 1 units succeeded\n");
}

TEST(LiveTable, LinesUpTheColumnsUnderAHeading) {
    const std::vector<std::string> lines =
        table_lines({{"/dev/ttyUSB0", "6 _LD", "45% 120.0 KiB/s 0:12 left", "running"},
                     {"10.0.0.2:3000", "", "", "failed (exit 1): no prompt"}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "UNIT           LINE   LOAD                       STATE");
    EXPECT_EQ(lines[1], "/dev/ttyUSB0   6 _LD  45% 120.0 KiB/s 0:12 left  running");
    EXPECT_EQ(lines[2],
              "10.0.0.2:3000                                    failed (exit 1): no prompt");
}

TEST(LiveTable, ALongScriptLineIsCutToItsColumn) {
    const std::string line = "12 _DM \"" + std::string(60, 'x') + "\"";
    const std::vector<std::string> lines = table_lines({{"a", line, "", "running"}});
    // The script line keeps 28 characters. The 8 spaces after it are a gap of 2, the empty load
    // cell at the width of its heading, 4, and another gap of 2.
    EXPECT_EQ(lines[1], "a     " + line.substr(0, 28) + "        running");
}

UnitOutcome outcome(const std::string& name, int exit_status, std::int64_t duration_ms,
                    const std::string& reason = {}) {
    UnitOutcome made;
    made.name = name;
    made.exit_status = exit_status;
    made.duration_ms = duration_ms;
    made.reason = reason;
    return made;
}

// Width 40 gives 39 characters, the rest filled with "=". The colour codes, white on green or on
// red, take no columns and are not counted.
TEST(VerdictLine, FillsTheWidthAndSaysWhyAUnitFailed) {
    const UnitOutcome passed = outcome("/dev/ttyUSB0", 0, 12345);
    // One column short of the width, as every full line.
    EXPECT_EQ(verdict_line(passed, 40, false), "==== PASS  /dev/ttyUSB0  12.3 s =======");
    EXPECT_EQ(verdict_line(passed, 40, true),
              "\x1b[1;37;42m==== PASS  /dev/ttyUSB0  12.3 s =======\x1b[0m");

    const UnitOutcome failed = outcome("u", 3, 500, "line 6: x");
    EXPECT_EQ(verdict_line(failed, 50, false), "==== FAIL  u  0.5 s  (exit 3): line 6: x ========");
    // Too long for the width: on a terminal cut, never wrapped; elsewhere whole.
    EXPECT_EQ(verdict_line(failed, 20, true), "\x1b[1;37;41m==== FAIL  u  0.5 s\x1b[0m");
    EXPECT_EQ(verdict_line(failed, 20, false), "==== FAIL  u  0.5 s  (exit 3): line 6: x ");
}

}  // namespace
}  // namespace quillon::cli::production
