/*
 * Checks how the text of a settings file becomes a Settings, where a line's position, not the word
 * before its "=", decides which setting it gives. Tables pair a text, often built by at(), with
 * the expected result, built by with() from a default Settings, and the parameterised tests
 * compare the two whole. The brand at position 23 has a reader and a table of its own. Two plain
 * tests at the end go through a path instead of a text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/support/case_name.h"

namespace quillon::app {

// Readable failures: every setting the file gave, and the messages.
void PrintTo(const Settings& s, std::ostream* out) {
    // Takes the optional fields whatever type they hold and prints nothing for an empty one, so a
    // failure shows just what was given.
    auto show = [out](const char* name, const auto& value) {
        if (value) {
            *out << name << "=" << *value << " ";
        }
    };
    show("ComPortNumber", s.ComPortNumber);
    show("BaudRate", s.BaudRate);
    show("DataBits", s.DataBits);
    // The cast prints the parity as its number.
    if (s.Parity) {
        *out << "Parity=" << static_cast<int>(*s.Parity) << " ";
    }
    show("StopBits", s.StopBits);
    show("AutoScriptFile", s.AutoScriptFile);
    show("ScriptFolder", s.ScriptFolder);
    *out << "AutomaticMode=" << s.AutomaticMode << " ";
    // Printed as a number so that a NUL or another unprintable character can still be read: '$'
    // shows as 36 and '\0' as 0.
    if (s.PromptChar1) {
        *out << "PromptChar1=" << int(*s.PromptChar1) << " ";
    }
    if (s.PromptChar2) {
        *out << "PromptChar2=" << int(*s.PromptChar2) << " ";
    }
    show("LoaderModeCommand", s.LoaderModeCommand);
    show("TerminalVisible", s.TerminalVisible);
    show("TerminalBackColor", s.TerminalBackColor);
    show("TerminalTextColor", s.TerminalTextColor);
    show("UploadCommandWord", s.UploadCommandWord);
    *out << "SkipComProbe=" << s.SkipComProbe << " ";
    if (s.UnitIPAddress) {
        const auto& a = *s.UnitIPAddress;
        *out << "UnitIPAddress=" << a[0] << "." << a[1] << "." << a[2] << "." << a[3] << " ";
    }
    show("UnitPortNumber", s.UnitPortNumber);
    // The brackets show where one message ends and the next begins.
    for (const auto& message : s.messages) {
        *out << "[" << message << "] ";
    }
}

namespace {

// A file whose `position`-th counted line is `line`: the lines before it count but, having
// no "=", set nothing.
std::string at(int position, const std::string& line) {
    std::string text;
    // Writes position - 1 filler lines, so at(3, "Data=9") is "line1\nline2\nData=9\n" and at(1,
    // ...) has no filler. The result ends in a line end, so text appended to it starts at the
    // following position.
    for (int i = 1; i < position; ++i) {
        text += "line" + std::to_string(i) + "\n";
    }
    return text + line + "\n";
}

// Starts from a default Settings, so a case names just the fields it expects to change, and a
// reader that sets one more field fails the comparison.
Settings with(const std::function<void(Settings&)>& change) {
    Settings settings;
    change(settings);
    return settings;
}

// The limit is the greatest length that still fits, not the first that is refused: a script of 200
// characters is reported with 199. The wording must match the reader's message exactly, because
// messages are compared as text.
std::string too_long(int position, int limit) {
    return "Note: Setting " + std::to_string(position) + " in QuillonDefault.ini is longer than " +
           std::to_string(limit) + " characters and was ignored.";
}

// One row of the table: the whole text of a file and the complete Settings it must give, messages
// included.
struct FileCase {
    const char* name;
    std::string text;
    Settings expected;
};

// googletest finds PrintTo through the namespace of the argument's type. This one therefore sits
// beside FileCase in the unnamed namespace, while the one for Settings has to stay outside it.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

// Compares the whole result, so a value that lands on the wrong setting fails as surely as a
// missing one.
TEST_P(SettingsFileTest, TakesEachSettingByItsPositionAndRule) {
    EXPECT_EQ(read_settings_text(GetParam().text), GetParam().expected);
}

// Expected wherever the baud rate is refused, be it a rate such as 14400, a number too large, or a
// text such as "COM3" that has slipped to position 2.
const std::string kBaudError = "Error! Baud Rate set in QuillonDefault.ini file is invalid!";

// The cases follow the positions in the file, after a first group on which lines count. Limits are
// tested in pairs, the last value that fits and the first that doesn't, so a changed limit needs
// both cases changed. The last argument makes the test names, which googletest requires to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        // What counts, and where.
        FileCase{"EmptyFile", "", {}},
        FileCase{"CommentsSectionsAndEmptyLinesOnly",
                 "; QuillonDefault.ini\n[Serial]\n\n\r\n;Baud=9600\n[Prompt]\n",
                 {}},
        FileCase{"CommentAndSectionLinesDoNotShift", ";comment\n[Serial]\nCOM=COM3\n\nBaud=9600\n",
                 with([](Settings& s) {
                     // The comment, the section and the empty line between the two settings take
                     // no position, so the lines land on 1 and 2.
                     s.ComPortNumber = 3;
                     s.BaudRate = 9600;
                 })},
        FileCase{"BlankThenSemicolonCountsAndShiftsLaterSettings",
                 " ;comment\nCOM=COM3\nBaud=9600\n",
                 // "COM3" lands on the baud rate, and 9600 on the data bits.
                 with([](Settings& s) { s.messages = {kBaudError}; })},
        FileCase{"LineOfBlanksCounts", "   \nBaud=19200\n",
                 with([](Settings& s) { s.BaudRate = 19200; })},
        FileCase{"LineWithoutEqualsKeepsItsPosition", "COM 3\nBaud=2400\n",
                 with([](Settings& s) { s.BaudRate = 2400; })},
        FileCase{"ValueIsEverythingAfterTheFirstEquals", at(6, "Script=a=b.sld"),
                 with([](Settings& s) { s.AutoScriptFile = "a=b.sld"; })},
        FileCase{"CrBeforeLfIsNotPartOfTheValue", at(6, "Script=run.sld\r"),
                 with([](Settings& s) { s.AutoScriptFile = "run.sld"; })},
        FileCase{"LastLineWithoutLineEndIsApplied", "COM=2\nBaud=57600", with([](Settings& s) {
                     // The text ends right after 57600, and the end of the text must close a line
                     // as a line end does.
                     s.ComPortNumber = 2;
                     s.BaudRate = 57600;
                 })},
        FileCase{"Lines28AndLaterSetNothing",
                 at(28, "Unused=1") + "Unused=2\n" + "Baud=1200\n" + "Prompt=$\n",
                 {}},
        FileCase{"OnlyTenLinesLeaveThePromptsAlone", at(10, "x=1"), {}},
        FileCase{"OverlongLineIsIgnoredButKeepsItsPosition",
                 "COM=" + std::string(296, '1') + "\nBaud=9600\n", with([](Settings& s) {
                     // "COM=" and 296 digits make 300 characters, one over the limit. In the next
                     // case 4 + 294 + 1 makes 299, which fits.
                     s.messages = {too_long(1, 299)};
                     // Still read as position 2, because the ignored line before it was counted.
                     s.BaudRate = 9600;
                 })},
        FileCase{"LineOf299CharactersFits", "COM=" + std::string(294, ' ') + "7\n",
                 with([](Settings& s) { s.ComPortNumber = 7; })},

        // 1: the first digit 1 to 9, then a number.
        FileCase{"Com10", "Port=COM10\n", with([](Settings& s) { s.ComPortNumber = 10; })},
        FileCase{"ComBlank3", "Port=COM 3\n", with([](Settings& s) { s.ComPortNumber = 3; })},
        FileCase{"LeadingZero", "Port=05\n", with([](Settings& s) { s.ComPortNumber = 5; })},
        FileCase{"Com0", "Port=COM0\n", {}}, FileCase{"NoDigits", "Port=none\n", {}},
        FileCase{"Com0ThenAWord", "Port=COM0 or 4\n",
                 with([](Settings& s) { s.ComPortNumber = 4; })},

        // 2 to 5: the line parameters.
        FileCase{"Baud4800IsAcceptedThoughNoMenuOffersIt", at(2, "Baud=4800"),
                 with([](Settings& s) { s.BaudRate = 4800; })},
        FileCase{"Baud14400IsRefusedWithTheMessage", at(2, "Baud=14400"),
                 with([](Settings& s) { s.messages = {kBaudError}; })},
        FileCase{"BaudFollowedByAWord", at(2, "Baud= 9600 baud"),
                 with([](Settings& s) { s.BaudRate = 9600; })},
        FileCase{"HugeBaudIsRefusedNotWrapped", at(2, "Baud=4294967296"),
                 with([](Settings& s) { s.messages = {kBaudError}; })},
        FileCase{"MessageComesInLineOrder", at(2, "Baud=0") + "Data=7\nParity=2\nStop=2\n",
                 with([](Settings& s) {
                     // A refused baud rate adds its message and leaves BaudRate empty, but the
                     // lines after it are still applied.
                     s.messages = {kBaudError};
                     s.DataBits = 7;
                     // The file's 2 stands for even parity. A value without digits, as in
                     // "Parity=odd" below, gives none rather than being ignored.
                     s.Parity = platform::Parity::even;
                     s.StopBits = 2;
                 })},
        FileCase{"LineParametersOutOfRangeAreIgnored", at(3, "Data=9") + "Parity=5\nStop=3\n", {}},
        FileCase{"ParityWithoutDigitsIsNone", at(4, "Parity=odd"),
                 with([](Settings& s) { s.Parity = platform::Parity::none; })},

        // 6 and 7: trimmed texts.
        FileCase{"ScriptKeepsTrailingBlanksAndTabs", at(6, "Script=  \tload.sld  "),
                 with([](Settings& s) { s.AutoScriptFile = "\tload.sld  "; })},
        FileCase{"EmptyScriptIsStillGiven", at(6, "Script="),
                 with([](Settings& s) { s.AutoScriptFile = ""; })},
        FileCase{"ScriptOf199Fits", at(6, "Script=" + std::string(199, 'a')),
                 with([](Settings& s) { s.AutoScriptFile = std::string(199, 'a'); })},
        FileCase{"ScriptOf200IsIgnoredWithAMessage", at(6, "Script=" + std::string(200, 'a')),
                 with([](Settings& s) { s.messages = {too_long(6, 199)}; })},
        FileCase{"ScriptFolder", at(7, "Folder= C:\\scripts"),
                 with([](Settings& s) { s.ScriptFolder = "C:\\scripts"; })},

        // 8: automatic mode.
        FileCase{"AutomaticLowerCase", at(8, "Mode=automatic"),
                 with([](Settings& s) { s.AutomaticMode = true; })},
        FileCase{"AutomaticWithBlanksAroundAndInside", at(8, "Mode= Auto Matic "),
                 with([](Settings& s) { s.AutomaticMode = true; })},
        FileCase{"AutomaticFollowedBySemicolon", at(8, "Mode=AUTOMATIC;"), {}},
        FileCase{"AutomaticAfterATab", at(8, "Mode=\tAUTOMATIC"), {}},
        FileCase{"Manual", at(8, "Mode=MANUAL"), {}},

        // 14 and 15: the prompt characters.
        FileCase{"PromptCharacters", at(14, "P1=  $#") + "P2=<\n", with([](Settings& s) {
                     // Leading blanks are skipped and one character is taken, so "  $#" gives '$'
                     // and the '#' is dropped.
                     s.PromptChar1 = '$';
                     s.PromptChar2 = '<';
                 })},
        FileCase{"EmptyPromptValuesGiveNul", at(14, "P1=") + "P2=   \n", with([](Settings& s) {
                     // An "=" with nothing or just blanks after it gives NUL, which differs from
                     // giving nothing, as the next case does by leaving out the "=".
                     s.PromptChar1 = '\0';
                     s.PromptChar2 = '\0';
                 })},
        FileCase{"PromptLineWithoutEqualsGivesNothing", at(14, "P1") + "P2\n", {}},

        // 19 and 24: the unit's command words.
        FileCase{"LoaderCommandGetsCrLf", at(19, "Loader=  BOOT"),
                 with([](Settings& s) { s.LoaderModeCommand = "BOOT\r\n"; })},
        FileCase{"EmptyLoaderCommandKeepsTheDefault", at(19, "Loader=   "), {}},
        FileCase{"LoaderCommandOf17Fits", at(19, "Loader=" + std::string(17, 'L')),
                 with([](Settings& s) { s.LoaderModeCommand = std::string(17, 'L') + "\r\n"; })},
        FileCase{"LoaderCommandOf18IsIgnoredWithAMessage", at(19, "Loader=" + std::string(18, 'L')),
                 with([](Settings& s) { s.messages = {too_long(19, 17)}; })},
        FileCase{"UploadWord", at(24, "Upload= LX"),
                 with([](Settings& s) { s.UploadCommandWord = "LX"; })},
        FileCase{"EmptyUploadWordKeepsTheDefault", at(24, "Upload="), {}},
        FileCase{"UploadWordOf20IsIgnoredWithAMessage", at(24, "Upload=" + std::string(20, 'U')),
                 with([](Settings& s) { s.messages = {too_long(24, 19)}; })},

        // 20 to 22: the terminal.
        FileCase{"TerminalSettings", at(20, "Visible=0") + "Back=5\nText=abc\n",
                 with([](Settings& s) {
                     s.TerminalVisible = 0;
                     // 5 is the highest colour accepted here; the next case shows 6 and -1
                     // ignored.
                     s.TerminalBackColor = 5;
                     // "abc" has no digits and is read as 0, which is in range and so counts as
                     // given.
                     s.TerminalTextColor = 0;
                 })},
        FileCase{"TerminalValuesOutOfRange", at(20, "Visible=2") + "Back=6\nText=-1\n", {}},

        // 25: compared whole and case-sensitively.
        FileCase{"SkipTrue", at(25, "Skip=TRUE"), with([](Settings& s) { s.SkipComProbe = true; })},
        FileCase{"SkipTrueAfterBlanks", at(25, "Skip=  TRUE"),
                 with([](Settings& s) { s.SkipComProbe = true; })},
        FileCase{"SkipLowerCase", at(25, "Skip=true"), {}},
        FileCase{"SkipTrueThenBlank", at(25, "Skip=TRUE "), {}},

        // 26 and 27: the unit's address and port.
        FileCase{"Address", at(26, "IP=192.168.0.10"), with([](Settings& s) {
                     // All four numbers are needed: the cases below with three numbers, or with
                     // one number out of range, leave the address empty instead of filling part of
                     // it.
                     s.UnitIPAddress = {{192, 168, 0, 10}};
                 })},
        FileCase{"AddressWithSignsBlanksAndLeadingZeros", at(26, "IP=010.+1. 2.-0 unit"),
                 with([](Settings& s) {
                     // The numbers are decimal, so 010 is 10 and not octal 8. A sign or a blank
                     // may come before a number, "-0" is 0, and text after the fourth number is
                     // ignored. A blank between a number and its dot is refused, as a case below
                     // shows.
                     s.UnitIPAddress = {{10, 1, 2, 0}};
                 })},
        FileCase{"AddressOctetAbove255", at(26, "IP=10.1.2.300"), {}},
        FileCase{"AddressOfThreeNumbers", at(26, "IP=10.1.2"), {}},
        FileCase{"AddressWithBlankBeforeDot", at(26, "IP=10 .1.2.3"), {}},
        FileCase{"AddressNegativeOctet", at(26, "IP=10.-1.2.3"), {}},
        FileCase{"Port3001", at(27, "Port=3001"),
                 with([](Settings& s) { s.UnitPortNumber = 3001; })},
        FileCase{"PortFollowedByText", at(27, "Port= 0 default"),
                 with([](Settings& s) { s.UnitPortNumber = 0; })},
        FileCase{"Port65536", at(27, "Port=65536"), {}},
        FileCase{"PortWithoutDigits", at(27, "Port=telnet"), {}},

        // 23 belongs to the start-up picture window's own reader.
        FileCase{"BrandIsNotReadHere", at(23, "Brand=100"), {}}),
    sim::CaseName());

// An empty brand and brand 0 are different results: the first means that no brand was given, the
// second that a value without digits was.
struct BrandCase {
    const char* name;
    std::string text;
    std::optional<int> brand;
};

class BrandTest : public ::testing::TestWithParam<BrandCase> {};

// Uses the brand reader, whose result is one optional number and carries no messages.
TEST_P(BrandTest, ReadsSetting23Alone) {
    EXPECT_EQ(read_brand_text(GetParam().text), GetParam().brand);
}

// A value that is empty or has no digits gives 0, while a line without "=" or a file that ends at
// position 22 gives nothing. In the last case two uncounted lines come first, so the brand is
// still at position 23.
INSTANTIATE_TEST_SUITE_P(
    Files, BrandTest,
    ::testing::Values(BrandCase{"Brand100", at(23, "Brand= 100"), 100},
                      BrandCase{"EmptyValueIsBrand0", at(23, "Brand="), 0},
                      BrandCase{"NoDigitsIsBrand0", at(23, "Brand=plain"), 0},
                      BrandCase{"NoEqualsAppliesNoBrand", at(23, "Brand"), std::nullopt},
                      BrandCase{"FileTooShort", at(22, "Text=1"), std::nullopt},
                      BrandCase{"CommentsDoNotCount", ";x\n[y]\n" + at(23, "Brand=7"), 7}),
    sim::CaseName());

// A plain TEST, so it takes no parameter and runs once, apart from the table's cases. Equality
// with a default Settings also means that no message about the missing file is expected.
TEST(SettingsFileTest, AMissingFileGivesNothingAndSaysNothing) {
    // The folder is missing as well as the file, so the path can't lead to a settings file left in
    // the temporary folder.
    const auto missing =
        std::filesystem::temp_directory_path() / "quillon-no-such-dir" / "QuillonDefault.ini";
    EXPECT_EQ(read_settings(missing), Settings{});
    EXPECT_EQ(read_brand(missing), std::nullopt);
}

TEST(SettingsFileTest, ReadsTheFileAtAPath) {
    // The random number keeps test runs that share the temporary folder from using the same file.
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      ("QuillonDefault-" + std::to_string(std::random_device()()) + ".ini");
    {
        // Binary mode writes "\r\n" as it stands; text mode on Windows would turn it into
        // "\r\r\n". The inner block closes the file, and so flushes it, before it is read.
        std::ofstream file(path, std::ios::binary);
        file << "COM=COM4\r\nBaud=115200\r\n";
        // Fills positions 3 to 22 with 20 lines that count but set nothing, which puts the brand
        // at 23.
        for (int position = 3; position < 23; ++position) {
            file << "x\r\n";
        }
        file << "Brand=100\r\n";
    }
    const Settings settings = read_settings(path);
    const auto brand = read_brand(path);
    // Removed only after both readers have opened it by its path; the checks below need just their
    // results.
    std::filesystem::remove(path);

    // The brand line leaves no trace in the Settings, though it is in the same file.
    EXPECT_EQ(settings, with([](Settings& s) {
                  s.ComPortNumber = 4;
                  s.BaudRate = 115200;
              }));
    EXPECT_EQ(brand, 100);
}

}  // namespace
}  // namespace quillon::app
