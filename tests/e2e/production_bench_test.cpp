// The production line as a bench uses it: one device under two names, an output closed
// early, a gang killed, a unit that sends escape sequences, a small terminal, a log rotated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/schema_check.h"
#include "tests/e2e/terminal_cli_run.h"
#include "tests/e2e/text_lines.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Milliseconds for a whole run with its loads; the shorter limits in the tests bound single steps.
constexpr int kRunLimitMs = 50000;

// The query's reply ends up in the station's log, where it tells one unit from another. The load
// takes firmware.bin from the test's folder. The log's script_sha256 is compared with the hash of
// this very text, so load.sld must hold exactly these bytes.
constexpr const char* kLoadScript =
    "_QC \"VER\"\n"
    "_LP 1\n"
    "_LF firmware.bin\n"
    "_LA 1000\n"
    "_LV V1\n"
    "_LD\n";

std::string sha256_of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The process numbers of the programs whose command line names `text`: what is left of a
// gang is found by the script in the test's folder that its runs were given.
std::vector<int> processes_naming(const std::string& text, const std::string& program = {}) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // The entries of /proc whose names are all digits are the processes; the others hold data
        // of the system.
        if (name.find_first_not_of("0123456789") != std::string::npos || name == "self") {
            continue;
        }
        // A process that ends meanwhile fails the read ("No such process"): the insertion
        // takes that into the stream's state, where an iterator over the buffer would throw.
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream read;
        read << file.rdbuf();
        const std::string command_line = read.str();
        // The arguments in cmdline are separated by NUL bytes. A `program` that ends in NUL
        // therefore has to be the whole first argument, while an empty one matches any command
        // line.
        if (command_line.find(text) != std::string::npos && command_line.starts_with(program)) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// Gives each test a folder with an image, a load script and a tmp folder for what the runs put
// aside. The folder's path stands in the command line of each run, through common(), and that is
// how leftovers are found and ended.
class ProductionBenchTest : public ::testing::Test {
  protected:
    ProductionBenchTest() {
        // The fixed seed gives the same 30000 bytes on each run of the test, drawn from the whole
        // range 0 to 255, so a failed comparison can be repeated.
        std::mt19937 random(27);
        image_.resize(30000);
        for (char& byte : image_) {
            byte = static_cast<char>(random() & 0xFF);
        }
        write_file(dir_.path(), "firmware.bin", image_);
        script_ = write_file(dir_.path(), "load.sld", kLoadScript);
        QDir(dir_.path()).mkdir("tmp");
    }
    // The body runs before the members are destroyed, so the processes are killed while dir_ still
    // exists, and its removal comes after.
    ~ProductionBenchTest() override {
        // A test that failed leaves nothing running: whatever still names its folder goes.
        for (const int pid : processes_naming(dir_.path().toStdString())) {
            ::kill(pid, SIGKILL);
        }
    }
    // The simulator sits on a pseudo-terminal, already in its loader, and keeps what it is sent
    // under "stored" in its scratch folder, where stored() looks. The knobs are added after these
    // options.
    static std::unique_ptr<UnitSimProcess> start_unit(const QStringList& knobs = {}) {
        return std::make_unique<UnitSimProcess>(
            QStringList{"--pty", "--start-in-loader", "--store", "stored"} + knobs);
    }
    // No test writes none.ini, so the defaults hold. The path also puts the test's folder into the
    // command line, on which nothing_left_running() and the destructor rely.
    QStringList common() const { return {"--settings", dir_.filePath("none.ini")}; }
    static QString device(const UnitSimProcess& unit) {
        return QString::fromStdString(unit.first_line());
    }
    // With the default number this is the unit's first load. A test that expects no load compares
    // the result with an empty string.
    static std::string stored(const UnitSimProcess& unit, int file = 1) {
        return read_file(unit.scratch_dir() + "/stored/file-" + QString::number(file) + ".bin");
    }
    // The runs' folders go into the test's own temporary folder, where nothing else puts any.
    QProcessEnvironment environment() const {
        // The shell and its programs still need the rest of the environment, PATH among it, so
        // TMPDIR alone is replaced in a copy.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", dir_.filePath("tmp"));
        return environment;
    }
    // Without QDir::Hidden, entries whose names begin with a dot are not listed.
    QStringList left_in_tmp() const {
        return QDir(dir_.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    bool nothing_left_running() const {
        return processes_naming(dir_.path().toStdString()).empty();
    }

    QTemporaryDir dir_;
    std::string image_;
    QString script_;
};

TEST_F(ProductionBenchTest, OneDeviceUnderTwoNamesIsRefusedByAGangAndAStation) {
    const auto unit = start_unit();
    ASSERT_TRUE(unit->started());
    const QString link = dir_.filePath("link-to-the-unit");
    ASSERT_TRUE(QFile::link(device(*unit), link));
    QString doubled_slash = device(*unit);
    // A device /dev/pts/5 becomes /dev//pts/5: another text but the same device, which a
    // comparison of the names as given would miss.
    doubled_slash.replace("/dev/", "/dev//");

    // The link comes second, then the other spelling comes first, then a station is given two
    // labels that differ as well: neither the order nor the label may hide the double.
    const std::vector<QStringList> twice{
        {"--port", device(*unit), "--port", link},
        {"--port", doubled_slash, "--port", device(*unit)},
        {"--station", "--port", "bay1=" + link, "--port", "bay2=" + device(*unit)},
    };
    for (const QStringList& links : twice) {
        const CliResult result =
            run_cli(common() + links + QStringList{script_}, dir_.path(), 10000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exit_code, 2) << result.err;
        EXPECT_THAT(result.err, HasSubstr("is given twice: it is the same device as"));
    }
    // The refusal has to come before the device is used: after all three runs the unit has not
    // received a byte.
    EXPECT_EQ(unit->recorded(), "");
}

TEST_F(ProductionBenchTest, ARunHoldsTheDeviceAgainstARunThatNamesItOtherwise) {
    const auto unit = start_unit();
    ASSERT_TRUE(unit->started());
    const QString link = dir_.filePath("link-to-the-unit");
    ASSERT_TRUE(QFile::link(device(*unit), link));
    // About 3 s with the device open, once the unit has heard from it.
    const QString waits = write_file(dir_.path(), "waits.sld", "_QC \"VER\"\n_DY 600\n");
    CliRun first(common() + QStringList{"--port", device(*unit), waits}, dir_.path());
    ASSERT_TRUE(unit->wait_for_log("line: VER", 10000)) << unit->log();

    const CliResult second =
        run_cli(common() + QStringList{"--port", link, script_}, dir_.path(), 10000);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exit_code, 2) << second.err;
    // The system names every program that has the device open: the simulated unit keeps
    // its own side open too.
    EXPECT_THAT(second.err, HasSubstr("the device is in use by another program ("));
    EXPECT_THAT(second.err, HasSubstr("quillon-cli, process "));
    EXPECT_EQ(first.finish(20000).exit_code, 0);
    // The first script loads nothing and the refused one would have loaded, so an empty store
    // shows that the second run sent no image.
    EXPECT_EQ(stored(*unit), "");
}

TEST_F(ProductionBenchTest, AGangPipedIntoHeadGoesOnToItsEndAndLeavesNothingBehind) {
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    // After bash -c and its script, the next argument becomes $0, here the tool, and the rest
    // become $@. head ends after one line and closes the pipe while the gang is still at work. The
    // pipeline's own status would be that of head, so the gang's is taken from PIPESTATUS, which
    // the very next command must read.
    QStringList arguments{"-c",
                          "\"$0\" \"$@\" | head -1 >/dev/null; echo \"gang ended with "
                          "${PIPESTATUS[0]}\" >&2",
                          QUILLON_CLI_PATH};
    arguments += common();
    for (int i = 0; i < 2; ++i) {
        units.push_back(start_unit());
        ASSERT_TRUE(units.back()->started());
        arguments << "--port" << device(*units.back());
    }
    const QString report = dir_.filePath("gang.json");
    arguments << "--report" << report << script_;
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.setWorkingDirectory(dir_.path());
    shell.start("bash", arguments);
    ASSERT_TRUE(shell.waitForFinished(kRunLimitMs));
    const std::string err = shell.readAllStandardError().toStdString();

    EXPECT_THAT(err, HasSubstr("summary: 2 of 2 units succeeded\ngang ended with 0\n"));
    for (const auto& unit : units) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two images of 30000 bytes;
        // the unit's device is printed instead.
        EXPECT_TRUE(stored(*unit) == image_) << unit->first_line();
    }
    const QJsonObject written =
        QJsonDocument::fromJson(QByteArray::fromStdString(read_file(report))).object();
    EXPECT_EQ(written["units_succeeded"].toInt(), 2);
    EXPECT_TRUE(wait_until([&] { return nothing_left_running(); }, 3000));
    EXPECT_TRUE(left_in_tmp().isEmpty()) << left_in_tmp().join(" ").toStdString();
}

TEST_F(ProductionBenchTest, AStationPipedIntoHeadLoadsAndLogsItsUnitWhole) {
    const auto unit = start_unit();
    ASSERT_TRUE(unit->started());
    const QString log = dir_.filePath("units.jsonl");
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.setWorkingDirectory(dir_.path());
    shell.start("bash",
                QStringList{"-c",
                            "\"$0\" \"$@\" | head -1 >/dev/null; echo \"station ended with "
                            "${PIPESTATUS[0]}\" >&2",
                            QUILLON_CLI_PATH} +
                    common() +
                    QStringList{"--station", "--log", log, "--port", device(*unit), script_});
    // The station does not end with its unit, so the test waits here for the start alone and stops
    // it by signal further down.
    ASSERT_TRUE(shell.waitForStarted(5000));
    // The unit's first line closes the pipe, long before its load.
    ASSERT_TRUE(wait_until([&] { return !lines_of(read_file(log)).empty(); }, 20000));
    // The station itself, not the shell around it (its keeper shrugs SIGTERM off).
    for (const int pid :
         processes_naming(log.toStdString(), std::string(QUILLON_CLI_PATH) + '\0')) {
        ::kill(pid, SIGTERM);
    }
    // The shell was not signalled, so once the station has ended it goes on to its echo, which
    // reports the station's exit status.
    ASSERT_TRUE(shell.waitForFinished(10000));
    const std::string err = shell.readAllStandardError().toStdString();
    EXPECT_THAT(err, HasSubstr("==== PASS  " + unit->first_line()));
    EXPECT_THAT(err, HasSubstr("station ended with 0\n"));
    EXPECT_TRUE(stored(*unit) == image_);
    const QJsonObject logged =
        QJsonDocument::fromJson(QByteArray::fromStdString(lines_of(read_file(log)).at(0))).object();
    EXPECT_TRUE(logged["passed"].toBool());
    EXPECT_TRUE(wait_until([&] { return nothing_left_running(); }, 3000));
}

TEST_F(ProductionBenchTest, AGangKilledWithSigkillLeavesNoRunAndNoFolderBehind) {
    // Silent units: each run sends CR after CR for its prompt and writes nothing, so nothing
    // but its parent's end can end it.
    const QString waits = write_file(dir_.path(), "waits.sld", "_WP\n");
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    QStringList links;
    for (int i = 0; i < 2; ++i) {
        units.push_back(start_unit({"--silent"}));
        ASSERT_TRUE(units.back()->started());
        links << "--port" << device(*units.back());
    }
    CliRun gang(common() + links + QStringList{waits}, dir_.path(), environment());
    // The folder has to be seen first: otherwise an empty tmp at the end could mean that it was
    // never made, not that it was removed.
    ASSERT_TRUE(wait_until([&] { return left_in_tmp().size() == 1; }, 5000));
    // Both runs are under way, each with its unit.
    for (const auto& unit : units) {
        ASSERT_TRUE(unit->wait_for_recorded("\r", 10000));
    }
    // SIGKILL cannot be caught, so the gang gets no chance to stop its runs or remove its folder
    // itself. The waits below allow for the time it takes the others to do so.
    gang.send_signal(SIGKILL);
    gang.finish(5000);
    EXPECT_TRUE(wait_until([&] { return nothing_left_running(); }, 5000));
    EXPECT_TRUE(wait_until([&] { return left_in_tmp().isEmpty(); }, 5000))
        << left_in_tmp().join(" ").toStdString();
}

TEST_F(ProductionBenchTest, OnATerminalAUnitsEscapeSequencesAreShownNotObeyed) {
    const auto plain = start_unit();
    // ESC [2J clears a terminal and ESC [H moves its cursor home. The unit gives this version as
    // its reply to "VER", so both sequences reach the tool as text from the unit.
    const auto noisy = start_unit({"--version", "\x1b[2J\x1b[H1.05"});
    ASSERT_TRUE(plain->started() && noisy->started());
    TerminalCliRun gang(
        common() + QStringList{"--port", device(*plain), "--port", device(*noisy), script_},
        dir_.path(), 80, 24);
    ASSERT_TRUE(gang.finish(kRunLimitMs));
    EXPECT_EQ(gang.exit_code(), 0) << gang.screen();
    EXPECT_THAT(gang.screen(), Not(HasSubstr("\x1b[2J")));
    EXPECT_THAT(gang.screen(), Not(HasSubstr("\x1b[H")));
    // Caret notation shows a control character as the one 0x40 above it: ESC is 0x1B, and 0x1B +
    // 0x40 is 0x5B, "[". So ESC [2J is shown as ^[[2J.
    EXPECT_THAT(gang.screen(), HasSubstr("[" + noisy->first_line() + "] ^[[2J^[[H1.05"));
}

// What the terminal shows of a drawn line: the bytes up to "ESC [K", without the cursor
// movements before it.
std::vector<std::string> table_rows(const std::string& screen) {
    std::vector<std::string> rows;
    for (std::string line : lines_of(screen)) {
        const std::size_t end = line.find("\x1b[K");
        if (end == std::string::npos) {
            continue;
        }
        // The cut must come before the search for CR. In "ESC [3A, CR, bay1 running, ESC [K, CR"
        // the last CR stands after the text; once the line is cut, the last one left is that
        // before it, and "bay1 running" remains.
        line.resize(end);
        const std::size_t home = line.rfind('\r');
        rows.push_back(home == std::string::npos ? line : line.substr(home + 1));
    }
    return rows;
}

TEST_F(ProductionBenchTest, OnAnEightyByTwentyFourTerminalByIdNamesLeaveTheStateInView) {
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    QStringList links;
    // The two serial numbers differ in their last character alone, and both names end alike after
    // it, so a row must keep enough of the name's end to tell the units apart.
    for (const char* serial_number : {"A9X1B2C3", "A9X1B2C4"}) {
        units.push_back(start_unit());
        ASSERT_TRUE(units.back()->started());
        // As long as the names under /dev/serial/by-id/.
        const QString by_id =
            dir_.filePath(QString("usb-FTDI_FT232R_USB_UART_") + serial_number + "-if00-port0");
        ASSERT_TRUE(QFile::link(device(*units.back()), by_id));
        // The name itself has 25 + 8 + 11 = 44 characters, so the folder's path with its slash
        // must bring at least 22. With a shorter path the rows would fit without being shortened
        // and the test would show little.
        ASSERT_GE(by_id.size(), 66);
        links << "--port" << by_id;
    }
    TerminalCliRun gang(common() + links + QStringList{script_}, dir_.path(), 80, 24);
    ASSERT_TRUE(gang.finish(kRunLimitMs));
    EXPECT_EQ(gang.exit_code(), 0);

    const std::vector<std::string> rows = table_rows(gang.screen());
    ASSERT_FALSE(rows.empty()) << gang.screen();
    bool state_shown = false;
    bool running_shown = false;
    for (const std::string& row : rows) {
        // One column less than the terminal's 80, since a row that reached the edge could wrap and
        // upset the redrawing. The size is taken from a QString because a std::string would count
        // the bytes of UTF-8, not the characters.
        EXPECT_LE(QString::fromStdString(row).size(), 79) << row;
        state_shown = state_shown || row.find("STATE") != std::string::npos;
        // The captured output keeps the earlier drawings too, so a row from the middle of the run
        // is still found after the end. Name and state must stand in the same row.
        running_shown = running_shown || (row.find("B2C3-if00-port0") != std::string::npos &&
                                          row.find("running") != std::string::npos);
    }
    EXPECT_TRUE(state_shown) << gang.screen();
    EXPECT_TRUE(running_shown) << gang.screen();
}

TEST_F(ProductionBenchTest, TheStationTracesEachUnitAndItsLogSurvivesRotation) {
    // The station is given this link, not a device, so one place can lead to first one unit and
    // then another, as on a bench.
    const QString place = dir_.filePath("unit");
    const QString log = dir_.filePath("units.jsonl");
    auto first = start_unit();
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(QFile::link(device(*first), place));
    CliRun station(
        common() + QStringList{"--station", "--log", log, "--port", "bay1=" + place, script_},
        dir_.path());
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(log)).size() == 1; }, 20000));

    // What logrotate does, between two units.
    ASSERT_TRUE(QFile::rename(log, dir_.filePath("units.rotated")));
    first.reset();
    // QFile::link does not replace an existing name, so the old link has to go before the second
    // unit can take its place.
    QFile::remove(place);
    auto second = start_unit({"--version", "2.10"});
    ASSERT_TRUE(second->started());
    ASSERT_TRUE(QFile::link(device(*second), place));
    // The first unit's line went away with the renamed file. One line at the old path therefore
    // means that the station made the file anew and wrote the second unit there.
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(log)).size() == 1; }, 20000));

    station.send_signal(SIGTERM);
    const CliResult result = station.finish(10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("unit bay1: ok in "));

    const std::vector<std::string> rotated = lines_of(read_file(dir_.filePath("units.rotated")));
    const std::vector<std::string> logged = lines_of(read_file(log));
    ASSERT_EQ(rotated.size(), 1u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(schema_problems(log, {QString(QUILLON_DOCS_DIR) + "/station-log.schema.json"}, true),
              "");
    const QJsonObject one = QJsonDocument::fromJson(QByteArray::fromStdString(rotated[0])).object();
    const QJsonObject two = QJsonDocument::fromJson(QByteArray::fromStdString(logged[0])).object();
    // The replies show which unit is in which file: 1.05 comes from the first, started without a
    // version of its own, and 2.10 from the second.
    EXPECT_EQ(one["queries"].toArray()[0].toObject()["reply"].toString(), "1.05");
    EXPECT_EQ(two["queries"].toArray()[0].toObject()["reply"].toString(), "2.10");
    EXPECT_EQ(two["label"].toString(), "bay1");
    // The log gives the path as it was passed to --port, not the device that the link led to.
    EXPECT_EQ(two["port"].toString(), place);
    EXPECT_EQ(two["script_sha256"].toString().toStdString(), sha256_of(kLoadScript));
    EXPECT_EQ(two["files"].toArray()[0].toObject()["sha256"].toString().toStdString(),
              sha256_of(image_));
    // The host differs from machine to machine, so it is enough that one is given.
    EXPECT_FALSE(two["host"].toString().isEmpty());
    EXPECT_EQ(two["tool_version"].toString(), one["tool_version"].toString());
}

}  // namespace
}  // namespace quillon::e2e
