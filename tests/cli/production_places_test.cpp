/*
 * Checks where units are plugged in, where their log goes and how their names and output are
 * shown. It uses real paths, symbolic links and files in a temporary folder for the places and the
 * log file, and plain strings for the visible text and the table's layout. The table tests give
 * the terminal's size as columns and rows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/production/live_table.h"
#include "cli/production/places_given_twice.h"
#include "cli/production/production_console.h"
#include "cli/production/station_log.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli::production {
namespace {

UnitLink serial(const std::string& device) {
    UnitLink unit;
    unit.device = device;
    return unit;
}

// In each list the first and the last name are one device, and the message names the later one
// first. The missing device is the case that the file system cannot settle: neither the file nor
// the folder sub exists, so the two names must be matched by their text.
TEST(PlaceGivenTwice, TwoNamesOfOneDeviceAreOnePlace) {
    const sim::TempDir dir;
    std::filesystem::create_symlink("/dev/null", dir.path("link-to-null"));
    // The exact same name is refused by the command line already; every other name of the
    // device is refused here, and so is a missing device named twice.
    const std::vector<std::vector<std::string>> twice{
        {"/dev/null", dir.path("link-to-null")},
        {"/dev//null", "/dev/zero", "/dev/./null"},
        {dir.path("missing"), dir.path("sub/../missing")},
    };
    for (const auto& devices : twice) {
        std::vector<UnitLink> units;
        for (const std::string& device : devices) {
            units.push_back(serial(device));
        }
        const auto refused = place_given_twice(units, system_place_identity);
        ASSERT_TRUE(refused.has_value()) << devices.front();
        EXPECT_EQ(*refused,
                  devices.back() + " is given twice: it is the same device as " + devices.front());
    }
    EXPECT_EQ(place_given_twice({serial("/dev/null"), serial("/dev/zero"), serial(dir.path("a"))},
                                system_place_identity),
              std::nullopt);
}

// A file that stays open follows its inode through a rename, so the second line would land in
// units.rotated. It must go to a new file at the old path instead. Both files are read while the
// log is still open, so append() must have written its line out by then.
TEST(StationLogFile, ALogMovedAwayIsMadeAgainForTheNextLine) {
    const sim::TempDir dir;
    const std::string log = dir.path("units.jsonl");
    StationLogFile file;
    ASSERT_EQ(file.open(log), std::nullopt);
    ASSERT_EQ(file.append("{\"unit\":1}\n"), std::nullopt);
    // What logrotate does.
    std::filesystem::rename(log, dir.path("units.rotated"));
    ASSERT_EQ(file.append("{\"unit\":2}\n"), std::nullopt);
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(dir.path("units.rotated")), "{\"unit\":1}\n");
    EXPECT_EQ(read(log), "{\"unit\":2}\n");
}

struct VisibleCase {
    const char* name;
    std::string text;
    std::string shown;
};

class VisibleTextTest : public ::testing::TestWithParam<VisibleCase> {};

// Control bytes are shown in caret notation, the byte plus 0x40: ESC, 0x1B, becomes ^[ and BEL,
// 0x07, becomes ^G, with ^? for 0x7F. The noise case gives its length because a NUL would end the
// string early. The eight-bit case is split in two literals so that the 2 is not read as part of
// the hex escape.
TEST_P(VisibleTextTest, ShowsControlCharactersInsteadOfActingOnThem) {
    EXPECT_EQ(visible_text(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VisibleTextTest,
    ::testing::Values(VisibleCase{"PlainTextAndTabsStay", "1.05\tok \xC3\xA9", "1.05\tok \xC3\xA9"},
                      VisibleCase{"ClearScreen", "\x1b[2J\x1b[H", "^[[2J^[[H"},
                      VisibleCase{"LineNoise", std::string("\x00\x07\x08\x7f", 4), "^@^G^H^?"},
                      VisibleCase{"TheCrOfALineEndGoes", "1.05\r", "1.05"},
                      VisibleCase{"ACrInsideStays", "abc\rdef", "abc^Mdef"},
                      VisibleCase{"EightBitCsi",
                                  "\xC2\x9B"
                                  "2J",
                                  "<U+009B>2J"}),
    sim::CaseName());

// Gives 62 characters for an 8-character serial number. The two names used below differ only in
// the 12th character from the end, so shortening has to keep at least that much of the end.
std::string by_id(const std::string& serial_number) {
    return "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + serial_number + "-if00-port0";
}

TEST(LiveTable, ByIdNamesAreShortenedInTheMiddleSoThatTheStateStaysOn80Columns) {
    const std::vector<UnitRow> rows{
        {by_id("A9X1B2C3"), "6 _LD", "45% 33.6 KiB/s 0:17 left", "running: Loading"},
        {by_id("A9X1B2C4"), "1 _TC", "", "failed (exit 1): line 1: no answer"}};
    const std::vector<std::string> lines = table_lines(rows, {79, 23});
    ASSERT_EQ(lines.size(), 3u);
    // What the terminal shows of each line: the state is there, and the names still differ.
    const auto shown = [&lines](std::size_t i) { return fit_to_columns(lines[i], 79); };
    EXPECT_NE(shown(0).find("STATE"), std::string::npos) << shown(0);
    EXPECT_NE(shown(1).find("\u2026"), std::string::npos) << shown(1);
    EXPECT_NE(shown(1).find("B2C3-if00-port0  6 _LD"), std::string::npos) << shown(1);
    EXPECT_NE(shown(1).find("running: Loading"), std::string::npos) << shown(1);
    EXPECT_NE(shown(2).find("B2C4-if00-port0"), std::string::npos) << shown(2);
    EXPECT_NE(shown(2).find("failed (exit 1)"), std::string::npos) << shown(2);
}

// Eight rows and the heading need 9 lines. With a height of 7 there is room for the heading, five
// rows and the line that counts the rest; with 9 everything fits and nothing is counted.
TEST(LiveTable, RowsThatDoNotFitTheHeightAreCounted) {
    std::vector<UnitRow> rows;
    for (int i = 0; i < 8; ++i) {
        rows.push_back({"bay" + std::to_string(i), "", "", i % 2 == 0 ? "running" : "ok in 3.0 s"});
    }
    const std::vector<std::string> lines = table_lines(rows, {79, 7});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(0, 4), "UNIT");
    EXPECT_EQ(lines[5].substr(0, 4), "bay4");
    // Rows 5 to 7 are left out: bay6 runs.
    EXPECT_EQ(lines[6], "... 3 more units, 1 of them running");
    EXPECT_EQ(table_lines(rows, {79, 9}).size(), 9u);
}

// The ellipsis takes one of the 7 columns, and the other 6 are split into 2 from the front and 4
// from the end. With a single column only the ellipsis is left.
TEST(LiveTable, ANameIsShortenedInItsMiddleKeepingMoreOfItsEnd) {
    EXPECT_EQ(shortened_in_the_middle("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(shortened_in_the_middle("abcdefghijkl", 7), "ab\u2026ijkl");
    EXPECT_EQ(shortened_in_the_middle("abc", 1), "\u2026");
}

}  // namespace
}  // namespace quillon::cli::production
