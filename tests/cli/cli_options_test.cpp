/*
 * Checks that a command line becomes the right options or is refused with an error naming the
 * cause, and that the console operator prints messages and answers questions. Three tables feed
 * the parameterised tests: general options, the host and port text of --tcp, and lines that make a
 * gang or a station. Further tests turn parsed units back into arguments and look at labels, IPv6
 * and help. The operator tests use string streams, so they need no terminal.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cli/console_operator.h"
#include "tests/support/case_name.h"

namespace quillon::cli {
namespace {

// One command line and the options expected from it. The defaults describe a line without a link
// option, so a refused row gives only its name, its arguments and false.
struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    bool valid;
    CliOptions::Link link = CliOptions::Link::from_settings;
    std::string target = {};  // device, or host
    int port = link::kDefaultUnitPort;
};

class CliOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CliOptionsTest, ParsesTheCommandLine) {
    const OptionsCase& c = GetParam();
    const ParsedOptions parsed = parse_options(c.args);
    // Past this assertion a valid row is known to have options, which the dereference further down
    // relies on.
    ASSERT_EQ(parsed.options.has_value(), c.valid) << parsed.error;
    if (!c.valid) {
        // This table only asks that a refusal says something; the tables below also look for a
        // word that names the cause.
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    const CliOptions& options = *parsed.options;
    EXPECT_EQ(options.link, c.link);
    // The target is in host for a TCP link and in device for the other kinds, so one column of the
    // table serves both.
    EXPECT_EQ(options.link == CliOptions::Link::tcp ? options.host : options.device, c.target);
    EXPECT_EQ(options.port, c.port);
    // Valid rows all name the same script, but not in the same place: TcpWithPort has it before
    // the option, SerialDevice after it.
    EXPECT_EQ(options.script, "a.sld");
}

using Link = CliOptions::Link;

// The refused rows each break one thing. Port 70000 is above the limit of 65535, x is no number,
// --port at the end of the line has no value, and NoScript and TwoScripts lie on either side of
// the single script that a run needs.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliOptionsTest,
    ::testing::Values(
        OptionsCase{"ScriptAlone", {"a.sld"}, true},
        OptionsCase{
            "SerialDevice", {"--port", "/dev/pts/7", "a.sld"}, true, Link::serial, "/dev/pts/7"},
        OptionsCase{
            "TcpDefaultPort", {"--tcp", "127.0.0.1", "a.sld"}, true, Link::tcp, "127.0.0.1"},
        OptionsCase{"TcpWithPort",
                    {"a.sld", "--tcp", "localhost:4001"},
                    true,
                    Link::tcp,
                    "localhost",
                    4001},
        OptionsCase{"TcpPortOutOfRange", {"--tcp", "127.0.0.1:70000", "a.sld"}, false},
        OptionsCase{"TcpPortNotANumber", {"--tcp", "127.0.0.1:x", "a.sld"}, false},
        OptionsCase{"MissingValue", {"a.sld", "--port"}, false},
        OptionsCase{"BadAnswer", {"--answer", "yes", "a.sld"}, false},
        OptionsCase{"BadBaud", {"--baud", "fast", "a.sld"}, false},
        OptionsCase{"NoScript", {"--answer", "ok"}, false},
        OptionsCase{"TwoScripts", {"a.sld", "b.sld"}, false},
        OptionsCase{"UnknownOption", {"--verbose", "a.sld"}, false}),
    sim::CaseName());

// One text given to --tcp and the target expected from it. The port of a refused row is not
// compared; the 0 there only fills the place before the word to look for.
struct TcpTargetCase {
    const char* name;
    const char* text;
    std::string host;  // empty when the text is refused
    int port = link::kDefaultUnitPort;
    const char* why = "";  // a word the refusal must contain
};

class TcpTargetTest : public ::testing::TestWithParam<TcpTargetCase> {};

TEST_P(TcpTargetTest, ReadsTheHostAndPortOrSaysWhyNot) {
    const TcpTargetCase& c = GetParam();
    const TcpTarget target = parse_tcp_target(c.text);
    if (c.host.empty()) {
        EXPECT_TRUE(target.host.empty()) << target.host;
        // The prefix ties the message to its option, and the word from the row then checks the
        // cause: "[::1:3000" must get an error that mentions the bracket, while "[::1]:3000" must
        // get one that mentions IPv6.
        EXPECT_TRUE(target.error.starts_with("--tcp: ")) << target.error;
        EXPECT_NE(target.error.find(c.why), std::string::npos) << target.error;
        return;
    }
    EXPECT_EQ(target.error, "");
    EXPECT_EQ(target.host, c.host);
    // Rows whose text has no port expect the default one, so leaving the port out is checked here
    // as well.
    EXPECT_EQ(target.port, c.port);
}

// The port rows sit at the limits: 65535 is accepted, while 0 and 65536 are refused. "+80" is
// refused too, although a conversion such as strtol would read it as 80. Brackets around an IPv4
// address are accepted with or without a port and do not become part of the host.
INSTANTIATE_TEST_SUITE_P(
    Forms, TcpTargetTest,
    ::testing::Values(
        TcpTargetCase{"Address", "192.168.1.20", "192.168.1.20"},
        TcpTargetCase{"AddressAndPort", "192.168.1.20:4001", "192.168.1.20", 4001},
        TcpTargetCase{"HostName", "unit-7.lab", "unit-7.lab"},
        TcpTargetCase{"HostNameAndPort", "localhost:65535", "localhost", 65535},
        TcpTargetCase{"BracketedAddressAndPort", "[127.0.0.1]:4001", "127.0.0.1", 4001},
        TcpTargetCase{"BracketedAddress", "[127.0.0.1]", "127.0.0.1"},
        // The unit's connection takes an IPv4 address: IPv6 in any form is refused, and a
        // bare one is never cut at its last colon into a host ":" and a port.
        TcpTargetCase{"BracketedIpv6AndPort", "[::1]:3000", "", 0, "IPv6"},
        TcpTargetCase{"BracketedIpv6", "[fe80::1]", "", 0, "IPv6"},
        TcpTargetCase{"BareIpv6", "::1", "", 0, "IPv6"},
        TcpTargetCase{"BareIpv6WithWhatLooksLikeAPort", "2001:db8::7:3000", "", 0, "IPv6"},
        TcpTargetCase{"MappedIpv4", "::ffff:127.0.0.1", "", 0, "IPv6"},
        TcpTargetCase{"NoClosingBracket", "[::1:3000", "", 0, "]"},
        TcpTargetCase{"TextAfterTheBracket", "[127.0.0.1]3000", "", 0, ":PORT"},
        TcpTargetCase{"EmptyBrackets", "[]:3000", "", 0, "host"},
        TcpTargetCase{"PortAlone", ":3000", "", 0, "host"},
        TcpTargetCase{"EmptyPort", "127.0.0.1:", "", 0, "port"},
        TcpTargetCase{"PortZero", "127.0.0.1:0", "", 0, "port"},
        TcpTargetCase{"PortTooHigh", "[127.0.0.1]:65536", "", 0, "port"},
        TcpTargetCase{"PortWithSign", "127.0.0.1:+80", "", 0, "port"}),
    sim::CaseName());

// Several links make a gang; --station makes a station. Each row: the command line, the mode
// it gives (or nothing when refused, with a word the refusal must contain), the unit names.
struct ProductionCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<CliOptions::Mode> mode;
    std::vector<std::string> units = {};
    const char* why = "";
};

class ProductionOptionsTest : public ::testing::TestWithParam<ProductionCase> {};

// Refused rows are checked by a word in the error, accepted ones by the mode and the unit names.
TEST_P(ProductionOptionsTest, ReadsAGangOrAStationOrSaysWhyNot) {
    const ProductionCase& c = GetParam();
    const ParsedOptions parsed = parse_options(c.args);
    if (!c.mode) {
        ASSERT_FALSE(parsed.options.has_value());
        EXPECT_NE(parsed.error.find(c.why), std::string::npos) << parsed.error;
        return;
    }
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->mode, *c.mode);
    std::vector<std::string> names;
    // Names are collected in the order of the units, so the comparison also checks that
    // command-line order is kept: in PortsAndTcpMix the serial port must stay between the two TCP
    // units and not be grouped by kind of link.
    for (const UnitLink& unit : parsed.options->units) {
        names.push_back(unit.name());
    }
    EXPECT_EQ(names, c.units);
}

using Mode = CliOptions::Mode;

// One link gives a run, two give a gang, and --station gives a station with either number. In
// "bay1=/dev/a" the part before the equals sign is a label, but "/dev/x=y", "./a=b" and "=c" stay
// whole: there that part holds a slash or is empty. Repeats are found after the default port is
// filled in, so "h" and "h:3000" clash as the same unit, and two different devices under one label
// clash as well.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProductionOptionsTest,
    ::testing::Values(
        ProductionCase{"OneLinkIsASingleRun", {"--port", "/dev/a", "a.sld"}, Mode::run, {"/dev/a"}},
        ProductionCase{"TwoPortsAreAGang",
                       {"--port", "/dev/a", "--port", "/dev/b", "a.sld"},
                       Mode::gang,
                       {"/dev/a", "/dev/b"}},
        // A unit over TCP is named with its port, also when the default was taken.
        ProductionCase{
            "PortsAndTcpMix",
            {"--tcp", "127.0.0.1", "--port", "/dev/a", "--tcp", "10.0.0.2:4001", "a.sld"},
            Mode::gang,
            {"127.0.0.1:3000", "/dev/a", "10.0.0.2:4001"}},
        ProductionCase{"StationOnOnePort",
                       {"--station", "--log", "units.jsonl", "--port", "/dev/a", "a.sld"},
                       Mode::station,
                       {"/dev/a"}},
        ProductionCase{"StationOnSeveral",
                       {"--port", "/dev/a", "--tcp", "h:3001", "--station", "a.sld"},
                       Mode::station,
                       {"/dev/a", "h:3001"}},
        // A label names the place in every line and record; the link is what follows it.
        ProductionCase{"LabelsNameThePlaces",
                       {"--port", "bay1=/dev/a", "--tcp", "bay-2=h:3001", "a.sld"},
                       Mode::gang,
                       {"bay1", "bay-2"}},
        ProductionCase{"AnEqualsSignInAPathIsNoLabel",
                       {"--port", "/dev/x=y", "--port", "./a=b", "--port", "=c", "a.sld"},
                       Mode::gang,
                       {"/dev/x=y", "./a=b", "=c"}},
        ProductionCase{"TheSameLabelTwice",
                       {"--port", "bay=/dev/a", "--port", "bay=/dev/b", "a.sld"},
                       std::nullopt,
                       {},
                       "bay is given twice"},
        ProductionCase{"TheSameDeviceTwice",
                       {"--port", "/dev/a", "--port", "/dev/a", "a.sld"},
                       std::nullopt,
                       {},
                       "twice"},
        ProductionCase{"TheSameAddressTwiceOnceByDefault",
                       {"--tcp", "h", "--tcp", "h:3000", "a.sld"},
                       std::nullopt,
                       {},
                       "h:3000 is given twice"},
        ProductionCase{
            "StationWithoutALink", {"--station", "a.sld"}, std::nullopt, {}, "--station"},
        ProductionCase{"LogWithoutStation",
                       {"--log", "x", "--port", "/dev/a", "a.sld"},
                       std::nullopt,
                       {},
                       "--log"},
        ProductionCase{"LogWithoutAFile",
                       {"--station", "--port", "/dev/a", "a.sld", "--log"},
                       std::nullopt,
                       {},
                       "--log"},
        ProductionCase{"StationWithAReport",
                       {"--station", "--port", "/dev/a", "--report", "r.json", "a.sld"},
                       std::nullopt,
                       {},
                       "--log"},
        ProductionCase{"GangWithSimulate",
                       {"--simulate", "--tcp", "a", "--tcp", "b", "a.sld"},
                       std::nullopt,
                       {},
                       "one link"},
        ProductionCase{"StationWithCheck",
                       {"--check", "--station", "--port", "/dev/a", "a.sld"},
                       std::nullopt,
                       {},
                       "--station"}),
    sim::CaseName());

TEST(CliOptions, AGangReachesEachUnitAsASingleRunWould) {
    const ParsedOptions parsed =
        parse_options({"--port", "/dev/ttyUSB0", "--tcp", "[127.0.0.1]:4001", "a.sld"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& units = parsed.options->units;
    // Asserted because the indexing below needs both units to exist.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].arguments(), (std::vector<std::string>{"--port", "/dev/ttyUSB0"}));
    EXPECT_EQ(units[1].arguments(), (std::vector<std::string>{"--tcp", "127.0.0.1:4001"}));
    // Each of them, given alone, is read back as the same unit.
    for (const UnitLink& unit : units) {
        std::vector<std::string> alone = unit.arguments();
        // The arguments of a unit hold its link alone, and a line without a script is refused, so
        // one has to be added before parsing.
        alone.push_back("a.sld");
        const ParsedOptions single = parse_options(alone);
        ASSERT_TRUE(single.options.has_value()) << single.error;
        EXPECT_EQ(single.options->mode, Mode::run);
        // A single run must fill the unit list too, not just the fields for one link; at() throws
        // if the list is empty.
        EXPECT_EQ(single.options->units.at(0).name(), unit.name());
    }
}

// A label serves for naming only. It is kept in the unit's label field but must not show up in the
// arguments or the address, so "bay1=/dev/ttyUSB0" is reached by --port /dev/ttyUSB0.
TEST(CliOptions, ALabelledPlaceIsReachedByItsLinkAlone) {
    const ParsedOptions parsed =
        parse_options({"--port", "bay1=/dev/ttyUSB0", "--tcp", "bay2=127.0.0.1:4001", "a.sld"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    const auto& units = parsed.options->units;
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].arguments(), (std::vector<std::string>{"--port", "/dev/ttyUSB0"}));
    EXPECT_EQ(units[0].address(), "/dev/ttyUSB0");
    EXPECT_EQ(units[1].arguments(), (std::vector<std::string>{"--tcp", "127.0.0.1:4001"}));
    EXPECT_EQ(units[1].label, "bay2");
    // The device field of the options must also hold the path with its label cut off, even though
    // this line makes a gang.
    EXPECT_EQ(parsed.options->device, "/dev/ttyUSB0");
}

// The refusal from the --tcp text has to come through parse_options() with its cause intact, not
// only when the target is parsed directly.
TEST(CliOptions, AnIpv6AddressForTcpIsAUsageError) {
    const ParsedOptions parsed = parse_options({"--tcp", "[::1]:3000", "a.sld"});
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_NE(parsed.error.find("IPv6"), std::string::npos) << parsed.error;
}

// An unknown option ahead of --help still ends in a refusal. By itself --help is accepted with no
// script on the line, unlike the NoScript row above.
TEST(CliOptions, HelpWinsOverEverythingElse) {
    const ParsedOptions parsed = parse_options({"--bogus", "--help"});
    EXPECT_FALSE(parsed.options.has_value());  // the bad option comes first
    const ParsedOptions help = parse_options({"--help"});
    ASSERT_TRUE(help.options.has_value());
    EXPECT_TRUE(help.options->help);
}

TEST(ConsoleOperator, MessagesAreOneLineEachWithContinuationLinesIndented) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleOperator op(out, in, false, CliOptions::Answer::cancel);
    // The closing CR counts as a line break, so this message is followed by a line that holds only
    // the indent of two spaces. In the next message CR LF counts as one break and the lone CR as
    // another, which gives three lines and not four.
    op.message("Error opening C:\\x.bin.\r");
    op.message("first\r\nsecond\rthird");
    EXPECT_EQ(out.str(),
              "message: Error opening C:\\x.bin.\n  \nmessage: first\n  second\n  third\n");
}

TEST(ConsoleOperator, QuestionsAreAnsweredFromTheCommandLineOrTheTerminal) {
    std::ostringstream out;
    std::istringstream nobody;
    // With false as the third argument the answer comes from the last one, and the empty input
    // does no harm. The answer is printed as well, so the output shows the question together with
    // how it was settled.
    ConsoleOperator unattended(out, nobody, false, CliOptions::Answer::ok);
    EXPECT_TRUE(unattended.ask_ok_cancel("Quillon - Query", "Load it?"));
    EXPECT_EQ(out.str(), "question: Quillon - Query: Load it?\nanswer: OK\n");

    std::ostringstream shown;
    // The preset answer is OK, so a false result shows that the typed input decided. The word
    // "maybe" comes first and must not pass for consent.
    std::istringstream typed("maybe\nc\n");
    ConsoleOperator person(shown, typed, true, CliOptions::Answer::ok);
    EXPECT_FALSE(person.ask_ok_cancel("Quillon - Query", "Load it?"));
    EXPECT_NE(shown.str().find("answer: Cancel"), std::string::npos);

    // When the input has already ended, an operator who should be asked counts as saying no; the
    // preset OK must not step in for the missing person.
    std::istringstream closed;
    ConsoleOperator gone(shown, closed, true, CliOptions::Answer::ok);
    EXPECT_FALSE(gone.ask_yes_no("Quillon", "Quit?"));
}

}  // namespace
}  // namespace quillon::cli
