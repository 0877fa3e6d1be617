/*
 * Runs scripts through the Windows command line program under Wine and, in the load tests, through
 * the Linux build too, then compares exit statuses, standard error and the bytes a simulated unit
 * stored. A test writes its script into its own temporary folder, which is the working folder of
 * both programs, starts a unit on a pseudo-terminal or a TCP port, and maps a terminal to a COM
 * port before the run starts. The Wine prefix is shared between tests, so the fixture clears the
 * COM ports around each one. The table at the end covers exit statuses that need no unit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"
#include "tests/wine/test_files.h"
#include "tests/wine/wine_runner.h"

namespace quillon::wine {
namespace {

using e2e::UnitSimProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// Wine starts a program in one to three seconds; a load with its pauses takes about fifteen.
constexpr int kRunLimitMs = 90000;

// The query and the load, with a check of the version between them that shows a message.
constexpr const char* kQueryCheckAndLoad =
    "_TC \"^M\"\n"
    "_QC \"VER\"\n"
    "_AL 1\n"
    "_DM \"version below 1\"\n"
    "_LP 1\n"
    "_LF firmware.bin\n"
    "_LA 1000\n"
    "_LV v1.02\n"
    "_LD\n";

// Standard error as the Linux runner prints it: Windows ends each line with CR LF.
std::string with_linux_line_ends(const std::string& windows_err) {
    std::string text;
    for (std::size_t i = 0; i < windows_err.size(); ++i) {
        // A CR goes only when an LF follows it, so "a\r\r\n" becomes "a\r\n" and a doubled CR
        // still shows as a difference from Linux. A CR that ends the text stays.
        if (!(windows_err[i] == '\r' && i + 1 < windows_err.size() && windows_err[i + 1] == '\n')) {
            text += windows_err[i];
        }
    }
    return text;
}

// The lines of standard error both runners print alike: a load's line says how long it took,
// which differs from run to run.
std::vector<std::string> comparable_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("upload: ")) {
            // "upload: X, in 12 s" becomes "upload: X". Without ", in " find gives npos, and
            // substr then keeps the whole line.
            line = line.substr(0, line.find(", in "));
        }
        lines.push_back(line);
    }
    return lines;
}

// Each test gets a new fixture object and so an empty folder, but the prefix behind test_prefix()
// outlives it. A failed assertion in SetUp keeps the test body from running; TearDown runs all the
// same.
class WindowsRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(windows_cli().isEmpty())
            << "QUILLON_WINDOWS_CLI names no quillon-cli.exe (scripts/test-windows.sh sets it)";
        ASSERT_EQ(test_prefix().problem(), "") << "Wine could not make a prefix";
        // A mapping left by another test would give the port search a second candidate, or make
        // COM9 exist for the case that needs it missing.
        test_prefix().unmap_com_ports();
        ASSERT_TRUE(dir_.isValid());
    }
    // The test's units are locals of its body and are gone by now, so their mappings would point
    // at terminals nobody serves.
    void TearDown() override { test_prefix().unmap_com_ports(); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // quillon-cli.exe under Wine, in the test's folder.
    RunResult run_windows(const QStringList& arguments) {
        // Arguments can name scripts and reports without a folder, because the run's working
        // folder is dir_. The call blocks until the program ends or the limit passes, so a test
        // that must act during a run makes its own ProgramRun.
        return ProgramRun("wine", QStringList{windows_cli()} + arguments, dir_.path(),
                          test_prefix().environment())
            .finish(kRunLimitMs);
    }
    // The same program built for this machine, for the lines it prints.
    RunResult run_linux(const QStringList& arguments) {
        return ProgramRun(QUILLON_CLI_PATH, arguments, dir_.path(),
                          QProcessEnvironment::systemEnvironment())
            .finish(kRunLimitMs);
    }

    QTemporaryDir dir_;
};

TEST_F(WindowsRunnerTest, AQueryAndALoadOverACOMPortAsOnLinux) {
    const std::string image = random_image(256 * 1024, 4321);
    write_file(path("firmware.bin"), image);
    write_file(path("load.sld"), kQueryCheckAndLoad);
    // The report replaces an earlier one.
    write_file(path("report.json"), "an earlier report");

    UnitSimProcess unit({"--pty", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    // The first line the unit prints is its terminal's path, so the unit has to be started before
    // the port can be mapped, and the port mapped before the program opens it.
    test_prefix().map_com_port(7, unit.first_line());
    const RunResult windows = run_windows(
        {"--settings", "none.ini", "--port", "COM7", "--report", "report.json", "load.sld"});

    ASSERT_TRUE(windows.finished) << windows.err;
    EXPECT_EQ(windows.exit_code, 0) << windows.err;
    EXPECT_THAT(windows.out, HasSubstr("1.05"));
    // The program can end before the unit has written its file. Read too early, a missing file
    // would count as an empty image.
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print 256 KB of binary
    // data.
    EXPECT_TRUE(file_contents(unit.scratch_dir() + "/stored/file-1.bin") == image)
        << "the stored image differs";
    EXPECT_THAT(unit.log(), HasSubstr("address=1000 version=V1.02 ok"));

    // With exceptions turned off, text that is not JSON, or an empty file, gives a discarded
    // value; the is_object check then fails and shows the text.
    const auto report = nlohmann::json::parse(file_contents(path("report.json")), nullptr, false);
    ASSERT_TRUE(report.is_object()) << file_contents(path("report.json"));
    EXPECT_EQ(report["result"], "success");
    EXPECT_EQ(report["exit_status"], 0);
    EXPECT_EQ(report["link"]["device"], "COM7");
    EXPECT_FALSE(QFile::exists(path("report.json.tmp")));

    // A second unit, freshly started like the first, so that both runners meet the same starting
    // state.
    UnitSimProcess linux_unit({"--pty", "--store", "stored"});
    ASSERT_TRUE(linux_unit.started());
    const RunResult linux =
        run_linux({"--settings", "none.ini", "--port",
                   QString::fromStdString(linux_unit.first_line()), "load.sld"});
    EXPECT_EQ(linux.exit_code, 0) << linux.err;
    // The two ports have different names, COM7 and a terminal path, so a line that named its port
    // would fail here.
    EXPECT_EQ(comparable_lines(with_linux_line_ends(windows.err)), comparable_lines(linux.err));
}

TEST_F(WindowsRunnerTest, ALoadOverTcpReachesTheUnitByteForByte) {
    const std::string image = random_image(256 * 1024, 4321);
    write_file(path("firmware.bin"), image);
    write_file(path("load.sld"), kQueryCheckAndLoad);
    // Port 0 lets the system pick a free port; tcp_port() tells which one it was.
    UnitSimProcess unit({"--tcp", "0", "--store", "stored"});
    ASSERT_TRUE(unit.started());

    const RunResult windows =
        run_windows({"--settings", "none.ini", "--tcp",
                     QString("127.0.0.1:%1").arg(unit.tcp_port()), "load.sld"});

    ASSERT_TRUE(windows.finished) << windows.err;
    EXPECT_EQ(windows.exit_code, 0) << windows.err;
    // Checked on the raw text: with_linux_line_ends leaves a bare LF alone, so the comparison
    // below would not notice a missing CR.
    EXPECT_THAT(windows.err, HasSubstr("status: SUCCESS. Reading script file complete\r\n"));
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    EXPECT_TRUE(file_contents(unit.scratch_dir() + "/stored/file-1.bin") == image)
        << "the stored image differs";

    UnitSimProcess linux_unit({"--tcp", "0", "--store", "stored"});
    ASSERT_TRUE(linux_unit.started());
    const RunResult linux =
        run_linux({"--settings", "none.ini", "--tcp",
                   QString("127.0.0.1:%1").arg(linux_unit.tcp_port()), "load.sld"});
    EXPECT_EQ(linux.exit_code, 0) << linux.err;
    EXPECT_EQ(comparable_lines(with_linux_line_ends(windows.err)), comparable_lines(linux.err));
}

// The script goes on past a load that cannot happen, and both runners end with status 3 and
// say the same about each failed load.
TEST_F(WindowsRunnerTest, AFailedLoadOverTcpEndsWithStatus3AsOnLinux) {
    // Nothing writes missing.bin, so the load fails at _LD, the fifth line, which is the number
    // the error must give. The _SC after it gives the script something to go on to.
    write_file(path("load.sld"),
               "_TC \"^M\"\n_LF missing.bin\n_LA 1000\n_LV V1\n_LD\n_SC \"AFTER\"\n");
    UnitSimProcess unit({"--tcp", "0"});
    ASSERT_TRUE(unit.started());
    const RunResult windows = run_windows({"--settings", "none.ini", "--tcp",
                                           QString("127.0.0.1:%1").arg(unit.tcp_port()), "--report",
                                           "report.json", "load.sld"});

    ASSERT_TRUE(windows.finished) << windows.err;
    EXPECT_EQ(windows.exit_code, 3) << windows.err;
    EXPECT_THAT(windows.err, HasSubstr("load failed: line 5: _LD: "));
    const auto report = nlohmann::json::parse(file_contents(path("report.json")), nullptr, false);
    ASSERT_TRUE(report.is_object()) << file_contents(path("report.json"));
    EXPECT_EQ(report["result"], "load_failed");
    EXPECT_EQ(report["exit_status"], 3);

    UnitSimProcess linux_unit({"--tcp", "0"});
    ASSERT_TRUE(linux_unit.started());
    const RunResult linux =
        run_linux({"--settings", "none.ini", "--tcp",
                   QString("127.0.0.1:%1").arg(linux_unit.tcp_port()), "load.sld"});
    EXPECT_EQ(linux.exit_code, 3) << linux.err;
    // No load ran, so no line holds a duration and the whole text can be compared, its last line
    // end included.
    EXPECT_EQ(with_linux_line_ends(windows.err), linux.err);
}

TEST_F(WindowsRunnerTest, WithoutAPortTheSearchFindsTheUnitOnItsCOMPort) {
    write_file(path("query.sld"), "_TC \"^M\"\n_QC \"VER\"\n");
    UnitSimProcess unit({"--pty"});
    ASSERT_TRUE(unit.started());
    // The only mapped port, since SetUp cleared the others. The status line writes it as "COM 3",
    // the report as "COM3".
    test_prefix().map_com_port(3, unit.first_line());

    const RunResult windows =
        run_windows({"--settings", "none.ini", "--report", "report.json", "query.sld"});

    ASSERT_TRUE(windows.finished) << windows.err;
    EXPECT_EQ(windows.exit_code, 0) << windows.err;
    EXPECT_THAT(windows.err, HasSubstr("status: Established communication on COM 3\r\n"));
    const auto report = nlohmann::json::parse(file_contents(path("report.json")), nullptr, false);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["link"]["device"], "COM3");
}

// Wine hands a SIGINT to a console program as Ctrl-C. A 22 s prompt wait for a silent unit
// ends at once, the script goes no further, and the run ends as stopped.
TEST_F(WindowsRunnerTest, CtrlCWhileWaitForPromptWaitsEndsTheRunAtOnce) {
    write_file(path("wait.sld"), "_WP\n_DM \"after the wait\"\n");
    UnitSimProcess unit({"--pty", "--silent"});
    ASSERT_TRUE(unit.started());
    test_prefix().map_com_port(5, unit.first_line());
    // Held as an object instead of going through run_windows, because the interrupt has to come
    // while the program runs. The port is given in its device form, \\.\COM5.
    ProgramRun run("wine",
                   {windows_cli(), "--settings", "none.ini", "--port", "\\\\.\\COM5", "wait.sld"},
                   dir_.path(), test_prefix().environment());
    // The empty line in the unit's log shows that the program has opened the port and sent to it;
    // an interrupt before that could hit Wine while it is still starting.
    ASSERT_TRUE(unit.wait_for_log("line: \n", 30000)) << unit.log();
    e2e::handle_events_for(500);
    run.interrupt();

    // Well inside the 22 s the wait would otherwise take.
    const RunResult result = run.finish(8000);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("stopping after the current line"));
    EXPECT_THAT(result.err, Not(HasSubstr("after the wait")));
}

struct ExitCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    QStringList arguments;
    int exit_code;
    const char* said;  // on standard output or standard error
};

// Takes the folder, the port clearing and run_windows from the fixture above, and adds the table
// row as its parameter.
class WindowsRunnerExitTest : public WindowsRunnerTest,
                              public ::testing::WithParamInterface<ExitCase> {};

// The Linux runner is not started here: the expected statuses stand in the table. Both scripts are
// written for every row, whichever one it names.
TEST_P(WindowsRunnerExitTest, EndsWithTheStatusOfTheLinuxRunner) {
    write_file(path("query.sld"), "_TC \"^M\"\n_QC \"VER\"\n");
    write_file(path("faulty.sld"), "_tc \"^M\"\n");
    const ExitCase& c = GetParam();
    const RunResult result = run_windows(c.arguments);
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    // Joined because a row does not say which of the two streams carries its text.
    EXPECT_THAT(result.out + result.err, HasSubstr(c.said));
}

// Status 2 stands for a command line or port that cannot be used, 1 for a fault found by --check,
// and 0 for a rehearsal that completes. No row maps a port, so COM3 under two names has to be
// refused for its names, before a failed open is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsRunnerExitTest,
    ::testing::Values(
        ExitCase{
            "usage_error", {"--answer", "maybe", "query.sld"}, 2, "--answer takes ok or cancel"},
        ExitCase{"no_such_port",
                 {"--settings", "none.ini", "--port", "COM9", "query.sld"},
                 2,
                 "error: cannot open COM9: "},
        // Windows names its devices without regard to case, and COM3 is \\.\COM3.
        ExitCase{"one_port_under_two_names",
                 {"--settings", "none.ini", "--port", "COM3", "--port", "\\\\.\\com3", "query.sld"},
                 2,
                 "\\\\.\\com3 is given twice: it is the same device as COM3"},
        ExitCase{"check_finds_a_fault", {"--check", "faulty.sld"}, 1, "'_tc' names no command"},
        ExitCase{
            "rehearsal", {"--simulate", "query.sld"}, 0, "SUCCESS. Reading script file complete"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quillon::wine
