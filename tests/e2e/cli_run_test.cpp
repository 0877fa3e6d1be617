/*
 * Runs the real quillon-cli program against a simulated unit in another process and judges it by
 * its exit status, its two output streams and the bytes the unit recorded. A test starts the unit,
 * if it needs one, passes the unit's device path or TCP port on the command line, and writes its
 * script into a temporary folder. The program's status and message lines are expected on standard
 * error, what the unit sends on standard output. The last two tests name no link at all and steer
 * the program's search for a unit through environment variables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A ceiling for one program run, in milliseconds. A run that reaches it is killed and comes back
// with finished false.
constexpr int kRunLimitMs = 30000;

// A script that enters loader mode, queries the version, branches on it and sends a line.
constexpr const char* kQueryScript =
    "; what a bench script does first\n"
    "_TC \"^M\"\n"
    "_QC \"VER\"\n"
    "_CS \"1.05\" _DM \"version 1.05\"\n"
    "_CN \"1.05\" _DM \"another version\"\n"
    "_SC \"HELLO\"\n";

// Holds the folder and the optional unit of one test. The unit stays empty until start_unit() is
// called, since the check of a script and several failure cases need none.
class CliRunTest : public ::testing::Test {
  protected:
    // An ASSERT inside a helper leaves only the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void start_unit(const QStringList& options) {
        unit_.emplace(options + QStringList{"--start-in-loader"});
        ASSERT_TRUE(unit_->started());
    }
    // Each call writes the same test.sld, so a second script replaces the first; use it only after
    // the run that reads the first one has ended.
    QString script(const std::string& text) { return write_file(dir_.path(), "test.sld", text); }
    // No settings file is read from the test's folder: the defaults hold.
    QStringList with_defaults(QStringList arguments) {
        // Nothing creates none.ini, and naming it explicitly keeps a settings file of the machine
        // from changing the result.
        return QStringList{"--settings", dir_.filePath("none.ini")} + arguments;
    }

    QTemporaryDir dir_;
    std::optional<UnitSimProcess> unit_;
};

TEST_F(CliRunTest, RunsAScriptOverAPseudoTerminal) {
    // With --pty the first line the unit prints is the path of its pseudo terminal, which then
    // serves as the --port argument.
    ASSERT_NO_FATAL_FAILURE(start_unit({"--pty"}));
    const CliResult result =
        run_cli(with_defaults(
                    {"--port", QString::fromStdString(unit_->first_line()), script(kQueryScript)}),
                dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("status: Reading script file. Please wait....\n"));
    EXPECT_THAT(result.err, HasSubstr("message: version 1.05\n"));
    // The unit answers 1.05, so the _CS line shows its message and the _CN line, the opposite
    // branch, must stay silent.
    EXPECT_THAT(result.err, Not(HasSubstr("another version")));
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete\n"));
    EXPECT_THAT(result.out, HasSubstr("1.05"));
    // The unit is a separate process and may record the last bytes shortly after the program has
    // ended, hence a wait and not a plain comparison.
    EXPECT_TRUE(unit_->wait_for_recorded("\rVER\rHELLO\r", 2000)) << unit_->recorded();
}

TEST_F(CliRunTest, RunsAScriptOverTcp) {
    // Port 0 leaves the choice of a free port to the system, so tests do not collide; the number
    // actually taken is read back below.
    ASSERT_NO_FATAL_FAILURE(start_unit({"--tcp", "0"}));
    const QString target = QString("127.0.0.1:%1").arg(unit_->tcp_port());
    const CliResult result =
        run_cli(with_defaults({"--tcp", target, script(kQueryScript)}), dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: version 1.05\n"));
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete\n"));
    // Connecting checks the prompt; each command's line end is CR LF, 200 ms after it.
    EXPECT_TRUE(unit_->wait_for_recorded("\r\r\n\r\r\nVER\r\nHELLO\r", 2000)) << unit_->recorded();
}

TEST_F(CliRunTest, AnswersQuestionsAsTheCommandLineSays) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--pty"}));
    const std::string text =
        "_DQ \"Load the new firmware?\"\n_DO _DM \"loading\"\n_DC _FI\n"
        "_DM \"after the question\"\n";
    const QString device = QString::fromStdString(unit_->first_line());
    // With "ok" the _DO line shows "loading" and the _DC line is skipped, so its _FI does not end
    // the script and the last message follows.
    const CliResult ok = run_cli(with_defaults({"--port", device, "--answer", "ok", script(text)}),
                                 dir_.path(), kRunLimitMs);
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_THAT(ok.err, HasSubstr("question: Quillon - Query: Load the new firmware?\n"
                                  "answer: OK\n"));
    EXPECT_THAT(ok.err, HasSubstr("message: loading\nmessage: after the question\n"));

    // The same unit and script without --answer: the question is answered with Cancel, the _DC
    // line runs _FI, and the script ends early. That still counts as success, status 0.
    const CliResult cancel =
        run_cli(with_defaults({"--port", device, script(text)}), dir_.path(), kRunLimitMs);
    EXPECT_EQ(cancel.exit_code, 0) << cancel.err;
    EXPECT_THAT(cancel.err, HasSubstr("answer: Cancel\n"));
    EXPECT_THAT(cancel.err, Not(HasSubstr("message:")));  // _FI ended it before the message
}

// One way for a run to fail, with the exit status and the piece of standard error it must produce.
// The placeholders are needed because the paths exist only once the test runs.
struct ExitCase {
    const char* name;
    // %S stands for the script, %M for a script that does not exist, %D for a missing device,
    // %U for the device of a unit started for the row.
    QStringList arguments;
    int exit_code;
    const char* err_part;  // %M as in the arguments
};

// CliRunTest is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in that base a second time.
class CliExitTest : public CliRunTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CliExitTest, EndsWithTheDocumentedStatus) {
    const ExitCase& c = GetParam();
    // Looks for an argument that is exactly "%U", so a row has to give it as an argument of its
    // own. Rows without it run with no unit.
    if (c.arguments.contains("%U")) {
        ASSERT_NO_FATAL_FAILURE(start_unit({"--pty"}));
    }
    const QString path = script("_DM \"never shown\"\n");
    const QString missing = dir_.filePath("missing.sld");
    // Takes the text by value, so the replacements never touch the shared row. For example, "%D"
    // becomes the path of no-such-tty in the test's folder, where no such file exists. %U is
    // filled in only when a unit was started.
    const auto filled = [&](QString text) {
        text.replace("%S", path).replace("%M", missing).replace("%D", dir_.filePath("no-such-tty"));
        return unit_ ? text.replace("%U", QString::fromStdString(unit_->first_line())) : text;
    };
    QStringList arguments;
    for (const QString& argument : c.arguments) {
        arguments << filled(argument);
    }
    const CliResult result = run_cli(with_defaults(arguments), dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_THAT(result.err, HasSubstr(filled(c.err_part).toStdString()));
    // Every row has to fail before a script line runs, so the message in the script must not
    // appear.
    EXPECT_THAT(result.err, Not(HasSubstr("never shown")));
}

// Status 2 stands for a run that never got a link or had bad arguments, status 1 for a script that
// could not be opened although the link was there. In the last row the expected text holds %M and
// is filled in like the arguments.
INSTANTIATE_TEST_SUITE_P(
    Failures, CliExitTest,
    ::testing::Values(
        ExitCase{"UsageError", {"--answer", "maybe", "%S"}, 2, "--answer takes ok or cancel"},
        ExitCase{"NoSuchDevice", {"--port", "%D", "%S"}, 2, "error: cannot open"},
        ExitCase{"NothingListening", {"--tcp", "127.0.0.1:1", "%S"}, 2, "error: cannot connect"},
        ExitCase{"ScriptCannotBeOpened",
                 {"--port", "%U", "%M"},
                 1,
                 "message: Error opening file %M for read.\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliRunTest, CheckListsDoubtfulLinesWithoutOpeningALink) {
    const QString path = script("_tc \"^M\"\n_LA 1000\n_DM \"fine\"\n");
    const CliResult result = run_cli({"--check", path}, dir_.path(), kRunLimitMs);
    // Findings give status 1; the script without any, further down, gives 0 and prints nothing.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.out, HasSubstr(path.toStdString() + ":1: '_tc' names no command"));
    EXPECT_THAT(result.out, HasSubstr(path.toStdString() + ":2: _LA without an accepted _LF"));
    EXPECT_THAT(result.out, Not(HasSubstr(":3:")));

    const CliResult clean =
        run_cli({"--check", script("_DM \"fine\"\n")}, dir_.path(), kRunLimitMs);
    EXPECT_EQ(clean.exit_code, 0);
    EXPECT_EQ(clean.out, "");
}

}  // namespace
}  // namespace quillon::e2e

namespace quillon::e2e {
namespace {

// Without --port or --tcp the runner looks for the unit as the desktop tool does at start:
// the settings' port first, then COM1 upwards. COM numbers name devices through
// QUILLON_COM<n>, so the search meets no real serial port of the machine.
TEST(CliComSearchTest, FindsTheUnitOnCom3WhenTheSettingsSayCom1) {
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    // The run below gets no --settings, so the file is placed in its working folder under the name
    // the program looks for.
    write_file(dir.path(), "QuillonDefault.ini", "ComPort=COM1\n");
    const QString script = write_file(dir.path(), "query.sld", "_QC \"VER\"\n_CS \"1.05\" _FI\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points all sixteen numbers at a path that does not exist, so the search finds a device only
    // where the test puts one.
    for (int n = 1; n <= 16; ++n) {
        environment.insert(QString("QUILLON_COM%1").arg(n), dir.filePath("absent-tty"));
    }
    // Has to come after the loop: insert replaces the value for COM3, and the other order would
    // overwrite the unit's device with the absent one.
    environment.insert("QUILLON_COM3", QString::fromStdString(unit.first_line()));

    const CliResult result = run_cli({script}, dir.path(), 30000, environment);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("status: Established communication on COM 3\n"));
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete\n"));
    // The probe's CR awaiting '#', then its CR awaiting the loader prompt, then the query.
    EXPECT_TRUE(unit.wait_for_recorded("\r\rVER\r", 2000)) << unit.recorded();
}

TEST(CliComSearchTest, NoUnitOnAnyComPortEndsWithStatus2) {
    QTemporaryDir dir;
    const QString script = write_file(dir.path(), "query.sld", "_QC \"VER\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Covers more numbers than the COM1 to COM14 named in the expected error, so the whole search
    // runs into missing devices.
    for (int n = 1; n <= 16; ++n) {
        environment.insert(QString("QUILLON_COM%1").arg(n), dir.filePath("absent-tty"));
    }
    const CliResult result = run_cli({script}, dir.path(), 30000, environment);
    // Finding no unit is a link failure like those in the table of exit cases, so it ends with
    // status 2 and the script is not run.
    EXPECT_EQ(result.exit_code, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr("error: no unit answered on COM1 to COM14"));
}

}  // namespace
}  // namespace quillon::e2e
