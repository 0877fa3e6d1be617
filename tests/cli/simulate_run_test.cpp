/*
 * Runs whole scripts through the --simulate mode and checks the exit status, the transcript, the
 * files the simulated unit stored and the virtual time that passed. The fixture writes the script
 * to a temporary directory, parses a command line as a user would type it, runs a Rehearsal and
 * copies the results out before that object goes away. The fixtures derived from it add parameters
 * for the link, the unit's knobs, the answers to questions and waits without end. Most
 * expectations are pieces of the transcript, so its exact wording is part of what is tested here.
 */
#include "cli/rehearsal/simulate_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/rehearsal/transcript_format.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A rehearsal of one script, with the command line a user would type.
class RehearsalTest : public ::testing::Test {
  protected:
    // Holds copies, so it stays valid after the Rehearsal and its platform are gone. The exit
    // status remains -1 when the options did not parse and nothing ran.
    struct Outcome {
        int exit_status = -1;
        std::string transcript;
        std::vector<sim::StoredFile> stored;  // by the unit on the link the script used
        std::int64_t virtual_ms = 0;
    };

    // The name is the same on each call, so a test has one script at a time.
    std::string script(const std::string& text) {
        const std::string path = dir.path("test.sld");
        dir.file("test.sld", std::vector<unsigned char>(text.begin(), text.end()));
        return path;
    }

    Outcome rehearse(const std::string& text, std::vector<std::string> arguments = {}) {
        // The settings path lies in the test's own directory, where the fixture writes no such
        // file. The fixed options go in front and the script's path last, with the test's own
        // arguments between them.
        arguments.insert(arguments.begin(), {"--simulate", "--settings", dir.path("none.ini")});
        arguments.push_back(script(text));
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options) {
            return {};
        }
        // Declared before the rehearsal that writes to it, so it is destroyed after it.
        std::ostringstream out;
        Rehearsal rehearsal(*parsed.options, out);
        Outcome outcome;
        outcome.exit_status = rehearsal.run();
        outcome.transcript = out.str();
        // The platform has a unit on each link; only the one on the link chosen by the options has
        // seen the script's traffic.
        const bool tcp = parsed.options->link == CliOptions::Link::tcp;
        outcome.stored = tcp ? rehearsal.platform().socket().unit().stored()
                             : rehearsal.platform().serial().unit().stored();
        outcome.virtual_ms = rehearsal.platform().loop().now_ms();
        return outcome;
    }

    sim::TempDir dir;
};

// 399 characters at 9600 baud take 416 ms on the line, longer than _SC's 100 ms pause: the
// port lets them leave before it closes, and the rehearsal counts that time as a real run
// spends it.
TEST_F(RehearsalTest, TheLastBytesLeavingTheLineBelongToTheScriptsTime) {
    // The 399 characters are the 398 x and the CR that _SC adds. At 10 bits each they take 3990 /
    // 9600 s, or 415.6 ms.
    const Outcome outcome = rehearse("_SC \"" + std::string(398, 'x') + "\"\n", {"--baud", "9600"});
    EXPECT_EQ(outcome.exit_status, kExitSuccess);
    EXPECT_GE(outcome.virtual_ms, 416);
    EXPECT_THAT(outcome.transcript, HasSubstr("end: exit status 0; the script would take about "
                                              "0.4 s on a real unit"));
}

// The parameter comes from an extra base class, so the helpers of RehearsalTest serve plain TEST_F
// tests and parameterized ones alike.
class RehearsedLoadTest : public RehearsalTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(RehearsedLoadTest, ShowsTheLoadAndTheFileTheUnitStored) {
    std::vector<unsigned char> image(5000);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The bytes at 1, 2 and 3 are 7, 14 and 21, the run "\x07\x0E\x15" that a transcript
        // listing the data would contain.
        image[i] = static_cast<unsigned char>(i * 7);
    }
    const std::string firmware = dir.file("fw.bin", image);
    const std::string text =
        "_TC \"^M\"\n_LP 1\n_LF " + firmware + "\n_LA 1000\n_LV v1.02\n_LD\n_DM \"loaded\"\n";
    // Left empty for the serial case, which is the link a command line without --tcp gets.
    std::vector<std::string> link;
    if (std::string(GetParam()) == "tcp") {
        link = {"--tcp", "10.0.0.7:4000"};
    }

    const Outcome run = rehearse(text, link);

    EXPECT_EQ(run.exit_status, kExitSuccess) << run.transcript;
    // Has to be an ASSERT, because the lines below index the first file.
    ASSERT_EQ(run.stored.size(), 1u);
    EXPECT_EQ(run.stored[0].data, image);
    const std::string checksum = [&] {
        char hex[8];
        // The transcript shows the checksum padded to four digits, for example 00a3 for 0xa3, so
        // it is formatted the same way here.
        std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(run.stored[0].checksum));
        return std::string(hex);
    }();
    EXPECT_THAT(run.transcript, HasSubstr("> LOADR\\r\\n\n"));
    EXPECT_THAT(run.transcript, HasSubstr("unit: file announced by the header \"LF 1000 5000 "));
    EXPECT_THAT(run.transcript, HasSubstr("> [data: 5000 bytes]\n"));
    // The script gives the version as v1.02, and the unit is expected to report it with a capital
    // V.
    EXPECT_THAT(run.transcript, HasSubstr("unit: file 1 stored: 5000 bytes for address 1000, "
                                          "version V1.02, checksum " +
                                          checksum + " as announced\n"));
    EXPECT_THAT(run.transcript, HasSubstr("message: loaded\n"));
    EXPECT_THAT(run.transcript, HasSubstr("status: SUCCESS. Reading script file complete\n"));
    // The data is never shown byte for byte.
    EXPECT_THAT(run.transcript, Not(HasSubstr("\\x07\\x0E\\x15")));
    // Built from the time the loop measured, with the transcript's own formatting functions, so
    // the test needs no fixed duration. ends_with() also proves that nothing is written after this
    // line.
    const std::string end = time_stamp(run.virtual_ms) +
                            "end: exit status 0; the script would take about " +
                            about_duration(run.virtual_ms) + " on a real unit\n";
    EXPECT_TRUE(run.transcript.ends_with(end)) << run.transcript;
    // The unit needs 2.6 s before the data and is given 1 s after it: no rehearsal is shorter.
    EXPECT_GT(run.virtual_ms, 3600);
}

INSTANTIATE_TEST_SUITE_P(Links, RehearsedLoadTest, ::testing::Values("serial", "tcp"),
                         [](const auto& row) { return std::string(row.param); });

// The --unit knobs reach the simulated unit.
struct KnobCase {
    const char* name;
    const char* knobs;  // empty for the unit as it comes
    const char* script;
    int exit_status;
    const char* shown;
    // Must not be empty: every transcript contains the empty string, so the Not(HasSubstr()) check
    // would fail.
    const char* not_shown;
};

class RehearsalKnobTest : public RehearsalTest, public ::testing::WithParamInterface<KnobCase> {};

TEST_P(RehearsalKnobTest, TheSimulatedUnitBehavesAsTheKnobsSay) {
    const KnobCase& c = GetParam();
    std::vector<std::string> arguments;
    // With no knobs the --unit option is left out altogether instead of being passed with an empty
    // value. Otherwise the whole knob string, such as "--version 0.9", is a single argument.
    if (*c.knobs != '\0') {
        arguments = {"--unit", c.knobs};
    }
    const Outcome run = rehearse(c.script, arguments);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.transcript;
    EXPECT_THAT(run.transcript, HasSubstr(c.shown));
    EXPECT_THAT(run.transcript, Not(HasSubstr(c.not_shown)));
}

// _AL and _AG each decide whether the _DM on their own line runs, so one of the two messages
// appears: 0.9 is below 1 and gives the first, the default unit gives the second.
constexpr const char* kVersionScript =
    "_QC \"VER\"\n_AL \"1\" _DM \"older than 1.0\"\n_AG \"1\" _DM \"1.0 or later\"\n";

// Each case pairs text that must appear with text that would appear if the knob had no effect.
// With --loader-word BOOT the tool still sends LOADR, so the unit calls the command unknown and
// the script fails. With --drop-after 3 the unit takes only HEL of HELLO, and the drop must be the
// very next line of the transcript.
INSTANTIATE_TEST_SUITE_P(
    Knobs, RehearsalKnobTest,
    ::testing::Values(
        KnobCase{"DefaultVersion", "", kVersionScript, kExitSuccess, "message: 1.0 or later\n",
                 "older than 1.0"},
        KnobCase{"OlderVersion", "--version 0.9", kVersionScript, kExitSuccess,
                 "message: older than 1.0\n", "1.0 or later"},
        KnobCase{"SilentUnit", "--silent", "_TC \"^M\"\n_DM \"after\"\n", kExitScriptFailed,
                 "message: Error! Unable to get response from unit(_TC)! Exiting script\n",
                 "message: after"},
        KnobCase{"NeverInLoaderMode", "--never-loader", "_TC \"^M\"\n", kExitScriptFailed,
                 "message: Error! Unit not in Loader Mode! Exiting script\n", "Loader ready"},
        KnobCase{"StartsInLoaderMode", "--start-in-loader", "_TC \"^M\"\n", kExitSuccess,
                 "< \\r\\n>\n", "LOADR"},
        KnobCase{"OtherLoaderWord", "--loader-word BOOT", "_TC \"^M\"\n", kExitScriptFailed,
                 "< LOADR\\r\\nUnknown command: LOADR\\r\\n#\n", "Loader ready"},
        // The serial device goes with the link: the script stops instead of going on to nowhere.
        KnobCase{"DropsTheLink", "--drop-after 3", "_SC \"HELLO\"\n", kExitScriptFailed,
                 "] > HEL\n[    0.002] unit: drops the link\n", "HELLO"}),
    sim::CaseName());

struct AnswerCase {
    const char* name;
    const char* answer;
    // The transcript's spelling of the answer, which differs from the command line's: "ok" is
    // shown as "OK".
    const char* shown_answer;
    const char* message;
};

class RehearsalAnswerTest : public RehearsalTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RehearsalAnswerTest, QuestionsAreAnsweredAsTheCommandLineSays) {
    // _DO and _DC stand for the two answers, and only the line that fits the given one shows its
    // message. The wrong branch would leave the expected message out.
    const Outcome run = rehearse("_DQ \"Load it?\"\n_DO _DM \"yes\"\n_DC _DM \"no\"\n",
                                 {"--answer", GetParam().answer});
    EXPECT_EQ(run.exit_status, kExitSuccess);
    EXPECT_THAT(run.transcript, HasSubstr("] question: Quillon - Query: Load it?\n"));
    EXPECT_THAT(run.transcript,
                HasSubstr(std::string("] answer: ") + GetParam().shown_answer + "\n"));
    EXPECT_THAT(run.transcript, HasSubstr(std::string("] message: ") + GetParam().message + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Answers, RehearsalAnswerTest,
                         ::testing::Values(AnswerCase{"Ok", "ok", "OK", "yes"},
                                           AnswerCase{"Cancel", "cancel", "Cancel", "no"}),
                         sim::CaseName());

// Waits that a real run holds until the operator stops it.
struct EndlessCase {
    const char* name;
    std::vector<std::string> arguments;
    // The part of the transcript that names the limit which ended the wait; it differs from case
    // to case, while the lines around it are common to all.
    const char* why;
};

class RehearsalEndlessWaitTest : public RehearsalTest,
                                 public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(RehearsalEndlessWaitTest, IsStoppedAsCtrlCWouldStopIt) {
    // _WP waits for a prompt that does not come. Because the script is stopped inside that wait,
    // the message on the next line must not appear.
    const Outcome run = rehearse("_WP\n_DM \"never shown\"\n", GetParam().arguments);
    EXPECT_EQ(run.exit_status, kExitScriptFailed);
    EXPECT_THAT(run.transcript, HasSubstr(GetParam().why));
    EXPECT_THAT(run.transcript, HasSubstr(": the script is stopped as Ctrl-C would stop it\n"));
    EXPECT_THAT(run.transcript, HasSubstr("on a real unit the script would still be waiting\n"));
    EXPECT_THAT(run.transcript, Not(HasSubstr("never shown")));
}

// Three limits end such a wait. A silent unit runs into the limit on quiet time, an hour of
// virtual time. A flood on the serial link is stopped by how far the tool has fallen behind. Over
// TCP the tool keeps up with the flood, so the total number of bytes stops it. A billion bytes at
// 38400 baud would be about three days of virtual time.
INSTANTIATE_TEST_SUITE_P(
    Waits, RehearsalEndlessWaitTest,
    ::testing::Values(
        EndlessCase{"ForAUnitThatNeverAnswers",
                    {"--unit", "--silent"},
                    "rehearsal: the unit has been quiet for 1 h 0 min while the script waits on"},
        EndlessCase{"ForAPromptWhileTheUnitFloodsTheLine",
                    {"--unit", "--flood 1000000000"},
                    " bytes more than the tool has taken in"},
        EndlessCase{"ForAPromptWhileTheToolReadsAFlood",
                    {"--unit", "--flood 1000000000", "--tcp", "127.0.0.1"},
                    " bytes in all"}),
    sim::CaseName());

TEST_F(RehearsalTest, AScriptThatCannotBeOpenedEndsWithStatus1) {
    // Goes around rehearse(), which would create the script. The options parse without error
    // although the file is missing; the failure comes from the run and is shown in the transcript.
    const std::string missing = dir.path("missing.sld");
    const ParsedOptions parsed = parse_options({"--simulate", missing});
    ASSERT_TRUE(parsed.options);
    std::ostringstream out;
    EXPECT_EQ(rehearse_script(*parsed.options, out), kExitScriptFailed);
    EXPECT_THAT(out.str(), HasSubstr("message: Error opening file " + missing + " for read.\n"));
}

// A rehearsal's report is the report of a run in virtual time: a line's duration is what the
// line would take on a real unit, not the microseconds the rehearsal took.
TEST_F(RehearsalTest, WritesTheReportWithVirtualTimes) {
    const std::string report = dir.path("report.json");
    const Outcome run =
        rehearse("_DY 500\n_SC \"HELLO\"\n", {"--report", report, "--unit", "--version 3.1"});
    EXPECT_EQ(run.exit_status, kExitSuccess);
    std::ifstream file(report);
    ASSERT_TRUE(file.is_open());
    // Stream buffer iterators keep white space, which the matches below need for the blank after
    // each colon.
    const std::string json((std::istreambuf_iterator<char>(file)), {});
    EXPECT_THAT(json, HasSubstr("\"mode\": \"simulate\""));
    EXPECT_THAT(json, HasSubstr("\"result\": \"success\""));
    EXPECT_THAT(json, HasSubstr("\"kind\": \"simulated\""));
    EXPECT_THAT(json, HasSubstr("\"unit_options\": \"--version 3.1\""));
    // The duration below is matched only by its first digits: "220" accepts 2200 to 2209 ms, which
    // leaves room for the line's own handling.
    EXPECT_THAT(json, HasSubstr("\"key\": \"_DY\""));
    // _DY counts in 4.4 ms: 2200 ms and the few the line's own handling takes.
    EXPECT_THAT(json, HasSubstr("\"duration_ms\": 220"));
    EXPECT_THAT(json, HasSubstr("\"key\": \"_SC\""));
}

TEST_F(RehearsalTest, AHostNameIsNotLookedUp) {
    // The run succeeds because the simulated unit answers at the replacement address; the name
    // appears only in the transcript's note.
    const Outcome run = rehearse("_SC \"HELLO\"\n", {"--tcp", "bench-unit.example:3001"});
    EXPECT_EQ(run.exit_status, kExitSuccess) << run.transcript;
    EXPECT_THAT(run.transcript,
                HasSubstr("rehearsal: bench-unit.example is not looked up in a rehearsal: the tool "
                          "connects to 127.0.0.1 instead\n"));
    EXPECT_THAT(run.transcript, HasSubstr("] > HELLO\\r\n"));
}

TEST_F(RehearsalTest, AFloodFromTheUnitDoesNotFloodTheTranscript) {
    // At 38400 baud the unit's 100000 bytes take 26 s on the line, in pieces of 1000.
    const Outcome run = rehearse("_SC \"X\"\n_DY 7000\n", {"--unit", "--flood 100000"});
    EXPECT_THAT(run.transcript, HasSubstr("< [text: 99000 bytes, the first 64 shown] xxx"));
    // With a line for each piece of 1000 bytes there would be about 100 lines, so staying under 20
    // proves that the pieces are gathered.
    EXPECT_LT(std::count(run.transcript.begin(), run.transcript.end(), '\n'), 20) << run.transcript;
}

}  // namespace
}  // namespace quillon::cli
