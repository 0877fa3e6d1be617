/*
 * Runs the command-line tool as a separate process with --report and checks the JSON it leaves,
 * together with the exit status and the error output. The fixture owns one temporary folder per
 * test, which holds the scripts, the images and the report. A typical test starts a simulated unit
 * on a pseudo-terminal, writes a script, runs the tool and then calls valid_report, which checks
 * the file against the schema before the fields are compared. That call belongs after the tool has
 * ended, since it also expects the report's .tmp file to be gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <ostream>
#include <string>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/schema_check.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;

constexpr int kRunLimitMs = 30000;

// A value that is absent or not a string turns into an empty string, so a comparison with the
// expected text fails and shows both sides.
std::string text(const QJsonValue& value) {
    return value.toString().toStdString();
}

QJsonObject read_report(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty object, as does text that does not parse to a JSON object;
    // reading a field of it is still allowed and gives an undefined value.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

class CliRunReportTest : public ::testing::Test {
  protected:
    QString report_path() const { return dir_.filePath("report.json"); }
    QString write(const QString& name, const std::string& text) {
        return write_file(dir_.path(), name, text);
    }
    // A run with no settings file of the test's folder: the defaults hold.
    CliResult run(const QStringList& arguments) {
        // The caller's arguments come after the fixed options, so a script path at the end of a
        // test's list stays last on the command line. The working folder is the one that write()
        // fills.
        return run_cli(
            QStringList{"--settings", dir_.filePath("none.ini"), "--report", report_path()} +
                arguments,
            dir_.path(), kRunLimitMs);
    }
    // Validates the report and answers it.
    QJsonObject valid_report() {
        // The checks here are EXPECT and not ASSERT because a fatal assertion can only be used in
        // a function that returns void.
        EXPECT_TRUE(QFile::exists(report_path()));
        // Debian's python3-jsonschema: valid UTF-8 JSON that matches the schema kept in docs/.
        const std::string problems = schema_problems(report_path(), {QUILLON_RUN_REPORT_SCHEMA});
        EXPECT_EQ(problems, "");
        EXPECT_FALSE(QFile::exists(report_path() + ".tmp"));
        return read_report(report_path());
    }

    QTemporaryDir dir_;
};

TEST_F(CliRunReportTest, AReportOfARunWithALoadMatchesTheSchemaAndTellsTheLoad) {
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    // 3000 bytes of 0x5a: the size and the checksum expected further down are worked out from
    // these two numbers.
    const std::string image(3000, '\x5a');
    write("firmware.bin", image);
    // A Latin-1 é and control bytes in a message: the report stays valid UTF-8 JSON.
    const QString script = write("load.sld",
                                 "; load\n"
                                 "_TC \"^M\"\n"
                                 "_LP 1\n"
                                 "_LF firmware.bin\n"
                                 "_LA 1000\n"
                                 "_LV v1.02\n"
                                 "_LD\n"
                                 "_DM \"caf\xe9\t\x01 \\ done\"\n");
    // The first line the simulator prints is the name of its pseudo-terminal, which the tool opens
    // like a serial port.
    const QString device = QString::fromStdString(unit.first_line());

    const CliResult result = run({"--port", device, script});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const QJsonObject report = valid_report();

    // The version the build declares is the one the tool reports.
    EXPECT_EQ(text(report["tool"]["version"]), QUILLON_PROJECT_VERSION);
    EXPECT_EQ(text(report["mode"]), "run");
    EXPECT_EQ(text(report["result"]), "success");
    EXPECT_EQ(text(report["status"]), "SUCCESS. Reading script file complete");
    EXPECT_EQ(text(report["script"]), script.toStdString());
    // The default of true makes this check fail when the field is absent, where a plain toBool()
    // would answer false and pass.
    EXPECT_FALSE(report["settings_file"]["read"].toBool(true));
    EXPECT_EQ(text(report["link"]["kind"]), "serial");
    EXPECT_EQ(text(report["link"]["device"]), unit.first_line());
    EXPECT_EQ(report["link"]["baud"].toInt(), 38400);
    // The stamps are compared as text, which follows the order of time as long as both are written
    // in the same fixed-width form and zone.
    EXPECT_LE(text(report["started_at"]), text(report["ended_at"]));

    const QJsonArray lines = report["lines"].toArray();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0]["line"].toInt(), 2);
    EXPECT_EQ(text(lines[5]["key"]), "_LD");
    // 2.6 s before the data, 1 s after it, and the prompt wait.
    EXPECT_GE(lines[5]["duration_ms"].toInt(), 3600);
    // The script held the single byte 0xe9; the report must hold the same letter as the two UTF-8
    // bytes c3 a9, with the tab, the control byte and the backslash unchanged.
    EXPECT_EQ(text(lines[6]["messages"][0]), "caf\xc3\xa9\t\x01 \\ done");

    const QJsonArray uploads = report["uploads"].toArray();
    ASSERT_EQ(uploads.size(), 1);
    const QJsonObject upload = uploads[0].toObject();
    EXPECT_EQ(upload["line"].toInt(), 7);
    EXPECT_EQ(text(upload["file"]), "firmware.bin");
    EXPECT_EQ(upload["size"].toInt(), 3000);
    // The sum of the bytes cut to 16 bits: 3000 * 90 = 270000, less 4 * 65536 leaves 7856, which
    // is written as "1eb0" in lower case.
    EXPECT_EQ(text(upload["checksum"]), QString::number((3000 * 0x5a) & 0xFFFF, 16).toStdString());
    EXPECT_EQ(text(upload["load_address"]), "1000");
    // The script says v1.02; the report gives the text in capitals.
    EXPECT_EQ(text(upload["version_text"]), "V1.02");
    EXPECT_TRUE(upload["completed"].toBool());
    EXPECT_TRUE(upload["prompt_returned"].toBool());
}

// One row of the table below: the arguments of a run and what its report must say. The name ends
// up in the test's name, so it has to be unique and made of characters that GoogleTest accepts
// there.
struct StoppedCase {
    const char* name;
    // %D: the simulated unit's device; %S: a script of two _DM lines; %M: a missing script;
    // %N: a device that does not exist.
    QStringList arguments;
    int exit_code;
    const char* result;
    // Entries expected in the report's lines array; 0 where the run ends before the first script
    // line.
    int lines;
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages; without it a
// row would be shown as raw bytes.
void PrintTo(const StoppedCase& c, std::ostream* os) {
    *os << c.name;
}

class CliStoppedRunReportTest : public CliRunReportTest,
                                public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(CliStoppedRunReportTest, IsWrittenAndMatchesTheSchema) {
    const StoppedCase& c = GetParam();
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    const QString script = write("two.sld", "_DM \"one\"\n_DM \"two\"\n");
    QStringList arguments;
    // Taken by value because replace() changes the string in place and the row is const. For
    // example "--port", "%D", "%M" becomes the option, the simulator's device and the path of
    // missing.sld, which no step here creates.
    for (QString argument : c.arguments) {
        arguments << argument.replace("%D", QString::fromStdString(unit.first_line()))
                         .replace("%S", script)
                         .replace("%M", dir_.filePath("missing.sld"))
                         .replace("%N", dir_.filePath("no-such-tty"));
    }
    const CliResult result = run(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    const QJsonObject report = valid_report();
    EXPECT_EQ(text(report["result"]), c.result);
    // The status written into the report must be the one the process really ended with.
    EXPECT_EQ(report["exit_status"].toInt(), c.exit_code);
    EXPECT_EQ(report["lines"].toArray().size(), c.lines);
}

// The rows pair each ending with its status: 1 for a script that is not there, 2 for a link that
// cannot be opened and 0 for a run to the end. A rehearsal needs no device, so its rows name none.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliStoppedRunReportTest,
    ::testing::Values(
        StoppedCase{"ScriptNotFound", {"--port", "%D", "%M"}, 1, "stopped", 0},
        StoppedCase{"NoSuchDevice", {"--port", "%N", "%S"}, 2, "no_link", 0},
        StoppedCase{"NothingListening", {"--tcp", "127.0.0.1:1", "%S"}, 2, "no_link", 0},
        // Rehearsals write the same report, in virtual time.
        StoppedCase{"Rehearsal", {"--simulate", "%S"}, 0, "success", 2},
        StoppedCase{"RehearsalOfAMissingScript", {"--simulate", "%M"}, 1, "stopped", 0},
        StoppedCase{
            "RehearsalOverTheNetwork", {"--simulate", "--tcp", "10.1.2.3", "%S"}, 0, "success", 2}),
    [](const auto& row) { return std::string(row.param.name); });

// One way for a load to fail, told by the kind of thing _LF points to.
struct FailedLoadCase {
    const char* name;
    const char* named;  // what _LF names in the test's folder
};

class CliFailedLoadTest : public CliRunReportTest,
                          public ::testing::WithParamInterface<FailedLoadCase> {};

// The script goes on past a load that cannot happen and ends with the success text, as it
// always has; the exit status and the report still say that the unit lacks its file. A FIFO
// is refused at once instead of waiting for a writer that never comes.
TEST_P(CliFailedLoadTest, ARunWhoseLoadFailedEndsWithStatus3) {
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    // The folder and the FIFO are made for every row, so that each row differs only in the name it
    // puts into the script.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("images"));
    ASSERT_EQ(::mkfifo(dir_.filePath("pipe").toLocal8Bit().constData(), 0600), 0);
    const std::string named = GetParam().named;
    const QString script =
        write("load.sld", "_TC \"^M\"\n_LF " + named + "\n_LA 1000\n_LV V1\n_LD\n_SC \"AFTER\"\n");

    const CliResult result = run({"--port", QString::fromStdString(unit.first_line()), script});

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: Error! Unable to open file " + named +
                                      ". Cannot upload file.\n"));
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete\n"));
    EXPECT_THAT(result.err, HasSubstr("load failed: line 2: _LF " + named + ": "));
    EXPECT_THAT(result.err, HasSubstr("load failed: line 5: _LD: "));
    EXPECT_THAT(result.err, HasSubstr("error: the script ran to its end, but 2 loads failed\n"));
    EXPECT_TRUE(unit.wait_for_recorded("\rAFTER\r", 2000)) << unit.recorded();

    const QJsonObject report = valid_report();
    EXPECT_EQ(text(report["result"]), "load_failed");
    EXPECT_EQ(report["exit_status"].toInt(), 3);
    const QJsonArray failed = report["failed_loads"].toArray();
    // Fatal, because the entries are indexed right after it.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0]["line"].toInt(), 2);
    EXPECT_EQ(text(failed[0]["text"]), "_LF " + named);
    EXPECT_EQ(failed[1]["line"].toInt(), 5);
}

INSTANTIATE_TEST_SUITE_P(Files, CliFailedLoadTest,
                         ::testing::Values(FailedLoadCase{"MissingFile", "missing.bin"},
                                           FailedLoadCase{"Folder", "images"},
                                           FailedLoadCase{"Fifo", "pipe"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliRunReportTest, ARunStoppedWithCtrlCIsReportedAsInterrupted) {
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    // _DY 20000 waits about 88 s unless it is asked to stop.
    const QString script = write("wait.sld", "_DM \"waiting\"\n_DY 20000\n_DM \"never\"\n");
    // The process is driven by hand here, since the signal has to arrive in the middle of the run.
    QProcess cli;
    // With both channels merged, readAll() sees the message whichever of the two it is written to.
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.setWorkingDirectory(dir_.path());
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QUILLON_CLI_PATH, {"--settings", dir_.filePath("none.ini"), "--report", report_path(),
                                 "--port", QString::fromStdString(unit.first_line()), script});
    ASSERT_TRUE(cli.waitForStarted(5000));
    std::string output;
    // Output is gathered because one read may end in the middle of a line. The loop stops at the
    // message, or when no more output comes within the limit or the process ends; the limit starts
    // anew with each wait.
    while (output.find("message: waiting\n") == std::string::npos &&
           cli.waitForReadyRead(kRunLimitMs)) {
        output += cli.readAll().toStdString();
    }
    ASSERT_THAT(output, HasSubstr("message: waiting\n"));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    const bool finished = cli.waitForFinished(kRunLimitMs);
    // The process is killed before the fatal check, which leaves the function at once.
    if (!finished) {
        cli.kill();
        cli.waitForFinished(2000);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(cli.exitCode(), 1);

    const QJsonObject report = valid_report();
    EXPECT_EQ(text(report["result"]), "interrupted");
    // Ctrl-C comes as soon as the message is out: while _DM ends, or (most often) during _DY,
    // which then gives up at once. The line after it never runs.
    const QJsonArray lines = report["lines"].toArray();
    // One entry if the signal came while _DM was ending, two if _DY had begun; a third would mean
    // that the script went on.
    ASSERT_THAT(lines.size(), ::testing::AllOf(::testing::Ge(1), ::testing::Le(2)));
    EXPECT_EQ(text(lines[0]["key"]), "_DM");
    if (lines.size() == 2) {
        EXPECT_EQ(text(lines[0]["outcome"]), "done");
        EXPECT_EQ(text(lines[1]["key"]), "_DY");
        EXPECT_EQ(text(lines[1]["outcome"]), "interrupted");
    }
}

// The report path lies in a folder that is not created. run_cli is called directly because run()
// sets a report path of its own.
TEST_F(CliRunReportTest, AReportThatCannotBeWrittenIsRefusedBeforeTheUnitIsTouched) {
    UnitSimProcess unit({"--pty", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    const QString script = write("send.sld", "_SC \"HELLO\"\n");
    const QString report = dir_.filePath("missing-folder/report.json");
    const CliResult result = run_cli({"--settings", dir_.filePath("none.ini"), "--report", report,
                                      "--port", QString::fromStdString(unit.first_line()), script},
                                     dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(result.err,
                HasSubstr("error: cannot write the report " + report.toStdString() + ": "));
    // Gives the bytes half a second to show up, so that a late send is caught too.
    EXPECT_FALSE(unit.wait_for_recorded("HELLO", 500)) << unit.recorded();
}

}  // namespace
}  // namespace quillon::e2e
