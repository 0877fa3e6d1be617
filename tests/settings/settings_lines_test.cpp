/*
 * Checks read_counted_lines, which passes counted lines with their positions to a callback, at its
 * two bounds: how many lines it takes from the stream and how long a line it keeps.
 */
#include "settings/settings_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quillon::app {
namespace {

TEST(SettingsLinesTest, StopsReadingRightAfterThe29thCountedLine) {
    // The comment line takes no position, so k1 gets position 1, and 40 lines leave some beyond
    // the 29th.
    std::string text = ";header\n";
    for (int i = 1; i <= 40; ++i) {
        text += "k" + std::to_string(i) + "=v\n";
    }
    std::istringstream in(text);
    std::vector<int> positions;
    std::vector<std::string> lines;
    read_counted_lines(in, [&](const CountedLine& line) {
        positions.push_back(line.position);
        lines.push_back(line.text);
    });

    ASSERT_EQ(positions.size(), 29u);
    EXPECT_EQ(positions.front(), 1);
    EXPECT_EQ(positions.back(), 29);
    EXPECT_EQ(lines.front(), "k1=v");
    EXPECT_EQ(lines.back(), "k29=v");
    // Reading k30 here proves that nothing past the 29th line was consumed.
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "k30=v");
}

TEST(SettingsLinesTest, AVeryLongLineIsNotHeldWhole) {
    std::istringstream in(std::string(1'000'000, 'x') + "\nnext=1");
    std::vector<CountedLine> lines;
    read_counted_lines(in, [&](const CountedLine& line) { lines.push_back(line); });

    ASSERT_EQ(lines.size(), 2u);
    // The overlong line arrives flagged and without text but still uses up position 1, so "next=1"
    // gets 2.
    EXPECT_TRUE(lines[0].too_long);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(lines[1].position, 2);
    EXPECT_EQ(lines[1].text, "next=1");
}

}  // namespace
}  // namespace quillon::app
