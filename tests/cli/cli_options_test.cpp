#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_operator.h"
#include "tests/support/case_name.h"

namespace quillon::cli {
namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    bool valid;
    CliOptions::Link link = CliOptions::Link::from_settings;
    std::string target = {};  // device, or host
    int port = kDefaultTcpPort;
};

class CliOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CliOptionsTest, ParsesTheCommandLine) {
    const OptionsCase& c = GetParam();
    const ParsedOptions parsed = parse_options(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.valid) << parsed.error;
    if (!c.valid) {
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    const CliOptions& options = *parsed.options;
    EXPECT_EQ(options.link, c.link);
    EXPECT_EQ(options.link == CliOptions::Link::tcp ? options.host : options.device, c.target);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.script, "a.sld");
}

using Link = CliOptions::Link;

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
        OptionsCase{"BothLinks", {"--port", "/dev/x", "--tcp", "h", "a.sld"}, false},
        OptionsCase{"MissingValue", {"a.sld", "--port"}, false},
        OptionsCase{"BadAnswer", {"--answer", "yes", "a.sld"}, false},
        OptionsCase{"BadBaud", {"--baud", "fast", "a.sld"}, false},
        OptionsCase{"NoScript", {"--answer", "ok"}, false},
        OptionsCase{"TwoScripts", {"a.sld", "b.sld"}, false},
        OptionsCase{"UnknownOption", {"--verbose", "a.sld"}, false}),
    sim::CaseName());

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
    op.message("Error opening C:\\x.bin.\r");
    op.message("first\r\nsecond\rthird");
    EXPECT_EQ(out.str(),
              "message: Error opening C:\\x.bin.\n  \nmessage: first\n  second\n  third\n");
}

TEST(ConsoleOperator, QuestionsAreAnsweredFromTheCommandLineOrTheTerminal) {
    std::ostringstream out;
    std::istringstream nobody;
    ConsoleOperator unattended(out, nobody, false, CliOptions::Answer::ok);
    EXPECT_TRUE(unattended.ask_ok_cancel("Quillon - Query", "Load it?"));
    EXPECT_EQ(out.str(), "question: Quillon - Query: Load it?\nanswer: OK\n");

    std::ostringstream shown;
    std::istringstream typed("maybe\nc\n");
    ConsoleOperator person(shown, typed, true, CliOptions::Answer::ok);
    EXPECT_FALSE(person.ask_ok_cancel("Quillon - Query", "Load it?"));
    EXPECT_NE(shown.str().find("answer: Cancel"), std::string::npos);

    std::istringstream closed;
    ConsoleOperator gone(shown, closed, true, CliOptions::Answer::ok);
    EXPECT_FALSE(gone.ask_yes_no("Quillon", "Quit?"));
}

}  // namespace
}  // namespace quillon::cli
