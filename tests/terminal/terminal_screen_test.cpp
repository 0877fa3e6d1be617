/*
 * Checks the terminal screen as a plain grid of 16 rows by 80 columns with a scroll-back of at
 * most 100 rows. A table feeds byte strings to a fresh screen and compares the visible rows, the
 * cursor and the bell count. The tests after it cover rows leaving the top, clearing, and the
 * change notification. Much of the care goes to the last column, where the wrap is held back until
 * another character arrives.
 */
#include "terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quillon::app {
namespace {

// A row of blanks becomes empty, because npos + 1 wraps to 0; shown() depends on that to find the
// rows it can drop.
std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The visible rows without their trailing blanks, down to the last row that holds anything.
std::vector<std::string> shown(const TerminalScreen& screen) {
    std::vector<std::string> rows;
    for (int r = 0; r < TerminalScreen::kRows; ++r) {
        rows.push_back(trimmed(screen.row(r)));
    }
    // Just the empty rows at the end go. Those above text stay, which is why the scrolling case
    // lists 15 empty rows before "last".
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

std::string line_of(char c, int length) {
    return std::string(static_cast<std::size_t>(length), c);
}

// One row: the bytes written and the state they must leave. For "a\tb\tc" the first tab goes from
// column 1 to 8 and the second from 9 to 16, so 'c' lands there and the cursor ends at 17. Rows
// that leave out the bells expect none.
struct TeletypeCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> rows;
    int cursor_row;
    int cursor_column;
    int bells = 0;
    // Failures name the row instead of dumping its bytes.
    friend void PrintTo(const TeletypeCase& c, std::ostream* out) { *out << c.name; }
};

class TeletypeTest : public ::testing::TestWithParam<TeletypeCase> {};

TEST_P(TeletypeTest, LeavesTheScreenAsATeletypeWould) {
    const TeletypeCase& c = GetParam();
    TerminalScreen screen;
    screen.WriteString(c.bytes);
    EXPECT_EQ(shown(screen), c.rows);
    EXPECT_EQ(screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(screen.cursor_column(), c.cursor_column);
    EXPECT_EQ(screen.bells(), c.bells);
    // The trimmed comparison above cannot see the padding, so the full width of each row is
    // checked here.
    for (int r = 0; r < TerminalScreen::kRows; ++r) {
        EXPECT_EQ(screen.row(r).size(), 80u) << "row " << r;
    }
}

// After the 80th character the cursor stays at column 79 with the wrap pending. The 81st character
// carries it out, while CR LF drops it, so no empty row appears. A backspace then cancels the wrap
// and stays at 79: a rub-out erases the 80th character, where stepping to 78 would erase the 79th.
// A tab from column 75 stops at 79, since the next stop, 80, is off the row. The string of control
// bytes gives its length, 7, because the NUL inside would end it early.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TeletypeTest,
    ::testing::Values(
        TeletypeCase{"printable_at_the_cursor", "VER 2.05", {"VER 2.05"}, 0, 8},
        TeletypeCase{"carriage_return_overwrites_from_column_0", "abc\rX", {"Xbc"}, 0, 1},
        TeletypeCase{"line_feed_keeps_the_column", "ab\ncd", {"ab", "  cd"}, 1, 4},
        TeletypeCase{"cr_lf_starts_a_new_line", "ab\r\ncd\r\n#", {"ab", "cd", "#"}, 2, 1},
        TeletypeCase{"backspace_moves_back_without_erasing", "abc\b", {"abc"}, 0, 2},
        TeletypeCase{"backspace_then_a_character_overwrites", "abc\bX", {"abX"}, 0, 3},
        TeletypeCase{"backspace_stops_at_column_0", "\b\bX", {"X"}, 0, 1},
        TeletypeCase{"rub_out_erases_one_character", "ab\b \b", {"a"}, 0, 1},
        TeletypeCase{"tab_goes_to_the_next_stop_of_8", "a\tb\tc", {"a       b       c"}, 0, 17},
        TeletypeCase{"tab_on_a_stop_goes_to_the_next", "\t\tx", {line_of(' ', 16) + "x"}, 0, 17},
        TeletypeCase{"tab_near_the_end_stops_at_the_last_column",
                     line_of('a', 75) + "\tZ",
                     {line_of('a', 75) + "    Z"},
                     0,
                     79},
        TeletypeCase{"bell_is_counted_not_shown", "a\ab\a", {"ab"}, 0, 2, 2},
        TeletypeCase{"other_controls_are_ignored",
                     std::string("a\x00\x01\x0b\x0c\x0e\x1f", 7) + "b",
                     {"ab"},
                     0,
                     2},
        TeletypeCase{"no_escape_sequences", "a\x1b[2J\x1b[1;1Hb", {"a[2J[1;1Hb"}, 0, 10},
        TeletypeCase{"del_and_high_bytes_are_printable", "\x7f\xe9\xff", {"\x7f\xe9\xff"}, 0, 3},
        TeletypeCase{"the_80th_character_keeps_the_cursor_on_the_row",
                     line_of('x', 80),
                     {line_of('x', 80)},
                     0,
                     79},
        TeletypeCase{
            "the_81st_character_wraps", line_of('x', 80) + "yz", {line_of('x', 80), "yz"}, 1, 2},
        TeletypeCase{"80_characters_and_cr_lf_leave_no_empty_row",
                     line_of('x', 80) + "\r\n#",
                     {line_of('x', 80), "#"},
                     1,
                     1},
        TeletypeCase{"rub_out_after_the_80th_character_erases_it",
                     line_of('x', 80) + "\b \b",
                     {line_of('x', 79)},
                     0,
                     79},
        TeletypeCase{"line_feed_at_the_bottom_scrolls",
                     "top\r\n" + std::string(15, '\n') + "last",
                     {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "last"},
                     15,
                     4}),
    sim::CaseName{});

// Writes "L0" ... "L<count-1>", each followed by CR LF.
void write_lines(TerminalScreen& screen, int count) {
    for (int i = 0; i < count; ++i) {
        // The closing CR LF leaves the cursor on a fresh row, so count lines take count + 1 rows.
        screen.WriteString("L" + std::to_string(i) + "\r\n");
    }
}

TEST(TerminalScrollbackTest, RowsScrolledOffTheTopAreKeptOldestFirst) {
    TerminalScreen screen;
    write_lines(screen, 20);
    // 21 rows in all (the cursor's row is the empty last one): 5 went into the scroll-back.
    ASSERT_EQ(screen.scrollback_count(), 5u);
    EXPECT_EQ(trimmed(screen.line(0)), "L0");
    EXPECT_EQ(trimmed(screen.line(4)), "L4");
    EXPECT_EQ(trimmed(screen.row(0)), "L5");
    // Rows 0 to 14 hold L5 to L19, and row 15 is the cursor's empty one.
    EXPECT_EQ(trimmed(screen.row(14)), "L19");
    EXPECT_EQ(screen.cursor_row(), 15);
}

TEST(TerminalScrollbackTest, KeepsAtMost100RowsAndDropsTheOldest) {
    TerminalScreen screen;
    write_lines(screen, 200);
    ASSERT_EQ(screen.scrollback_count(), 100u);
    // line() numbers the scroll-back and the screen as one run, oldest first: 100 kept rows and
    // then the 16 visible ones. So line(99) is the row just above row(0), and their texts, L184
    // and L185, must follow on.
    ASSERT_EQ(screen.line_count(), 116u);
    // 201 rows were written; the oldest 85 are gone.
    EXPECT_EQ(trimmed(screen.line(0)), "L85");
    EXPECT_EQ(trimmed(screen.line(99)), "L184");
    EXPECT_EQ(trimmed(screen.row(0)), "L185");
    EXPECT_EQ(trimmed(screen.row(15)), "");
}

TEST(TerminalClearTest, ErasesTheRowsAndTheScrollbackAndHomesTheCursor) {
    TerminalScreen screen;
    write_lines(screen, 40);
    screen.WriteString("abc");
    screen.clear();
    EXPECT_EQ(screen.scrollback_count(), 0u);
    EXPECT_TRUE(shown(screen).empty());
    EXPECT_EQ(screen.cursor_row(), 0);
    EXPECT_EQ(screen.cursor_column(), 0);

    // Writing again shows that the homed cursor is really used: the text starts on row 0, with
    // nothing left of the old rows.
    screen.WriteString("#");
    EXPECT_EQ(shown(screen), std::vector<std::string>{"#"});
}

TEST(TerminalClearTest, ClearCancelsAPendingWrap) {
    TerminalScreen screen;
    // Exactly 80 characters leave a wrap pending. If clear() kept it, the 'a' would go to row 1
    // and shown() would give an empty row before it.
    screen.WriteString(line_of('x', 80));
    screen.clear();
    screen.WriteString("a");
    EXPECT_EQ(shown(screen), std::vector<std::string>{"a"});
    EXPECT_EQ(screen.cursor_row(), 0);
}

TEST(TerminalScreenTest, ABlockIsShownAtOnceWithOneNotification) {
    TerminalScreen screen;
    int changes = 0;
    screen.set_on_change([&] { ++changes; });
    // Three lines with two line breaks count as one change, so an observer redraws once for a
    // block, not once for each character.
    screen.WriteString("VER\r\n2.05\r\n#");
    EXPECT_EQ(changes, 1);
    screen.WriteChar('x');
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace quillon::app
