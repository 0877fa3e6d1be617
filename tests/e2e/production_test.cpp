/*
 * Runs the command-line program against simulated units and checks its exit code, its output, its
 * JSON files and the bytes each unit stored. The gang tests hand several units to one run through
 * repeated port options and read the report after it ends. The station tests keep one run going on
 * a single path or address and swap the units behind it. There the log is the signal: a new line
 * means a unit is done and may be replaced. A station is ended by an interrupt, and finish then
 * collects its result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/schema_check.h"
#include "tests/e2e/text_lines.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Milliseconds allowed for a whole gang run. The tests assert finished before they look at the
// exit code or the output.
constexpr int kRunLimitMs = 50000;
constexpr const char* kSchemas = QUILLON_DOCS_DIR;

// Queries the version and loads the firmware, with a pause of 1 s after the load.
constexpr const char* kLoadScript =
    "_QC \"VER\"\n"
    "_LP 1\n"
    "_LF firmware.bin\n"
    "_LA 1000\n"
    "_LV V1\n"
    "_LD\n";

// The fixed seed gives the same 30000 bytes in each run, so a failed comparison can be repeated.
// Random bytes also bring zeros, line ends and control characters, which a terminal that is not in
// raw mode would change on the way.
std::string firmware_image() {
    std::mt19937 random(77);
    std::string image(30000, '\0');
    for (char& byte : image) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return image;
}

// Builds the path of a schema in the documentation folder that the build passes in, so the reports
// are held against the documented format.
QString schema(const char* name) {
    return QString(kSchemas) + "/" + name;
}

// A unit for the production line: a simulated unit on a pseudo-terminal, already in its
// loader mode, keeping what it is loaded with.
std::unique_ptr<UnitSimProcess> start_unit(const QStringList& knobs = {}) {
    // The knobs come after the fixed options, so a test can add to them, such as --silent or
    // --version 2.10.
    return std::make_unique<UnitSimProcess>(
        QStringList{"--pty", "--start-in-loader", "--store", "stored"} + knobs);
}

class ProductionLineTest : public ::testing::Test {
  protected:
    // Members are initialised before this body runs, so the folder and the image exist by now. The
    // script names firmware.bin without a folder, so both files go into the folder that the runs
    // are given.
    ProductionLineTest() {
        write_file(dir_.path(), "firmware.bin", image_);
        script_ = write_file(dir_.path(), "load.sld", kLoadScript);
    }
    // Names a settings file that no test here writes, so the settings of the machine's user stay
    // out of the result.
    QStringList common() const { return {"--settings", dir_.filePath("none.ini")}; }
    // What the unit stored of its first load.
    static std::string stored(const UnitSimProcess& unit) {
        // The tests count on an empty string here when the unit stored nothing.
        return read_file(unit.scratch_dir() + "/stored/file-1.bin");
    }
    // The first line a unit prints is the path of its pseudo-terminal, so the unit must have
    // started before this is called.
    static QString device(const UnitSimProcess& unit) {
        return QString::fromStdString(unit.first_line());
    }

    // Deletes itself with all its files when the fixture is destroyed, so each test begins with an
    // empty folder.
    QTemporaryDir dir_;
    const std::string image_ = firmware_image();
    QString script_;
};

using GangRunTest = ProductionLineTest;

TEST_F(GangRunTest, AGangOfFourStoresTheSameFileByteForByteAndPrefixesEveryLine) {
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    QStringList links;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        units.push_back(start_unit());
        ASSERT_TRUE(units.back()->started());
        links << "--port" << device(*units.back());
        names.push_back(units.back()->first_line());
    }
    const QString report = dir_.filePath("gang.json");

    const CliResult result = run_cli(common() + links + QStringList{"--report", report, script_},
                                     dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    for (const auto& unit : units) {
        // The program can exit before the unit has logged its file, so wait for the log before
        // reading what was stored.
        ASSERT_TRUE(unit->wait_for_log("stored file-1.bin", 5000)) << unit->log();
        // Compared inside EXPECT_TRUE so that a mismatch prints the unit's name and not 30000
        // bytes of binary data.
        EXPECT_TRUE(stored(*unit) == image_) << unit->first_line();
    }

    // Every line a unit's run wrote carries the unit's name; the gang's own lines end it.
    const auto prefixed = [&names](const std::string& line) {
        for (const std::string& name : names) {
            // The closing bracket is part of the match, so a unit named /dev/pts/1 does not claim
            // the lines of /dev/pts/12.
            if (line.starts_with("[" + name + "] ")) {
                return true;
            }
        }
        return false;
    };
    const std::vector<std::string> out = lines_of(result.out);
    ASSERT_FALSE(out.empty());
    for (const std::string& line : out) {
        EXPECT_TRUE(prefixed(line)) << line;
    }
    const std::vector<std::string> err = lines_of(result.err);
    // Four unit lines and the summary must be there, or the index arithmetic below would wrap
    // around below zero.
    ASSERT_GE(err.size(), 5u);
    // Leaves out the last five lines. With nine lines, indexes 0 to 3 are checked for a prefix.
    for (std::size_t i = 0; i + 5 < err.size(); ++i) {
        EXPECT_TRUE(prefixed(err[i])) << err[i];
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The results stand in the order of the port options, not in the order of finishing. With
        // nine lines the units are at indexes 4 to 7 and the summary is at 8.
        EXPECT_THAT(err[err.size() - 5 + i], StartsWith("unit " + names[i] + ": ok in "));
    }
    EXPECT_EQ(err.back(), "summary: 4 of 4 units succeeded");
    for (const std::string& name : names) {
        EXPECT_THAT(result.err, HasSubstr("[" + name +
                                          "] status: SUCCESS. Reading script file "
                                          "complete\n"));
        // 1.05 is the version a simulated unit gives when it is started without --version, here in
        // answer to the script's first line.
        EXPECT_THAT(result.out, HasSubstr("[" + name + "] 1.05"));
    }

    // The gang report holds a whole run report for each unit, so both schemas are needed. An empty
    // result means no problems.
    EXPECT_EQ(schema_problems(
                  report, {schema("gang-report.schema.json"), schema("run-report.schema.json")}),
              "");
    const QJsonObject gang =
        QJsonDocument::fromJson(QByteArray::fromStdString(read_file(report))).object();
    EXPECT_EQ(gang["units_succeeded"].toInt(), 4);
    const QJsonArray reports = gang["units"].toArray();
    ASSERT_EQ(reports.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject unit = reports[i].toObject();
        EXPECT_EQ(unit["name"].toString().toStdString(), names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(unit["report"]["link"]["device"].toString().toStdString(),
                  names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(unit["report"]["uploads"][0]["size"].toInt(), 30000);
    }
}

TEST_F(GangRunTest, OneSilentUnitFailsAloneAndTheSummarySaysWhich) {
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    QStringList links;
    for (int i = 0; i < 4; ++i) {
        // Only the third unit is silent, so there are good units both before and after it in the
        // list.
        units.push_back(start_unit(i == 2 ? QStringList{"--silent"} : QStringList{}));
        ASSERT_TRUE(units.back()->started());
        links << "--port" << device(*units.back());
    }
    const std::string silent = units[2]->first_line();

    const CliResult result =
        run_cli(common() + links + QStringList{script_}, dir_.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    // One failed unit is enough to make the exit code 1, although the other three were loaded.
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("unit " + silent +
                                      ": failed (exit 1): line 6: Error! Unable "
                                      "to receive prompt before upload"));
    for (const std::size_t i : {0u, 1u, 3u}) {
        EXPECT_THAT(result.err, HasSubstr("unit " + units[i]->first_line() + ": ok in "));
        EXPECT_TRUE(stored(*units[i]) == image_) << units[i]->first_line();
    }
    // The newline in front makes sure that the summary starts a line of its own.
    EXPECT_THAT(result.err, HasSubstr("\nsummary: 3 of 4 units succeeded\n"));
    EXPECT_EQ(stored(*units[2]), "");
}

TEST_F(GangRunTest, CtrlCStopsEveryRunOfAGangAfterItsCurrentLine) {
    // Three equal waits let the report show where the run stopped: the number of lines it lists is
    // the number of waits that were begun.
    const QString waits = write_file(dir_.path(), "waits.sld", "_DY 3000\n_DY 3000\n_DY 3000\n");
    std::vector<std::unique_ptr<UnitSimProcess>> units;
    QStringList links;
    for (int i = 0; i < 2; ++i) {
        units.push_back(start_unit());
        ASSERT_TRUE(units.back()->started());
        links << "--port" << device(*units.back());
    }
    const QString report = dir_.filePath("gang.json");
    CliRun gang(common() + links + QStringList{"--report", report, waits}, dir_.path());
    // The interrupt should fall in the middle of the first wait. The 1500 ms also cover the start
    // of the program, and leave room before the second line begins.
    handle_events_for(1500);
    gang.interrupt();
    const CliResult result = gang.finish(10000);
    ASSERT_TRUE(result.finished);
    // An interrupted run counts as failed, so no unit succeeds and the exit code is 1.
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("summary: 0 of 2 units succeeded"));
    const QJsonObject written =
        QJsonDocument::fromJson(QByteArray::fromStdString(read_file(report))).object();
    for (const QJsonValue unit : written["units"].toArray()) {
        // Each run ended after its first line, as the operator asked, with its report.
        EXPECT_EQ(unit["report"]["result"].toString(), "interrupted");
        EXPECT_EQ(unit["report"]["lines"].toArray().size(), 1);
    }
}

// A station on a device path that names unit after unit: a link in the test's folder.
class StationRunTest : public ProductionLineTest {
  protected:
    QString place() const { return dir_.filePath("unit"); }
    // QFile::link does not replace an existing name, so unplug has to come before the next unit is
    // plugged in.
    void plug_in(const UnitSimProcess& unit) const {
        ASSERT_TRUE(QFile::link(device(unit), place()));
    }
    // Removes only the link. The unit's pseudo-terminal lives until its process object is
    // destroyed.
    void unplug() const { QFile::remove(place()); }
    QString log() const { return dir_.filePath("units.jsonl"); }
    std::vector<std::string> log_lines() const { return lines_of(read_file(log())); }
    // Reads the log file anew on each try. A count above the wanted one also passes, so tests that
    // need an exact number check it afterwards.
    bool logged_within(std::size_t lines, int timeout_ms) const {
        return wait_until([&] { return log_lines().size() >= lines; }, timeout_ms);
    }
    // Returns while the station is still running; the caller has to interrupt it and then call
    // finish. The links are a parameter so that the same helper serves both --port and --tcp.
    std::unique_ptr<CliRun> start_station(const QStringList& links) const {
        return std::make_unique<CliRun>(
            common() + QStringList{"--station", "--log", log()} + links + QStringList{script_},
            dir_.path());
    }
};

TEST_F(StationRunTest, LoadsTwoUnitsOneAfterTheOtherOnTheSameDevicePath) {
    auto first = start_unit();
    ASSERT_TRUE(first->started());
    plug_in(*first);
    const auto station = start_station({"--port", place()});
    // The first unit must not be taken away before its result is logged, or its load would be cut
    // off.
    ASSERT_TRUE(logged_within(1, 20000));
    EXPECT_TRUE(stored(*first) == image_);

    // The first unit is unplugged: its pseudo-terminal goes, and the next one takes its place.
    first.reset();
    unplug();
    // A version other than the default 1.05 proves that the second log line comes from the second
    // unit.
    auto second = start_unit({"--version", "2.10"});
    ASSERT_TRUE(second->started());
    plug_in(*second);
    ASSERT_TRUE(logged_within(2, 20000));
    EXPECT_TRUE(stored(*second) == image_);

    station->interrupt();
    const CliResult result = station->finish(10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("summary: 2 of 2 units succeeded"));
    // The log holds one JSON object per line and is not a single document, unlike the gang's
    // report.
    EXPECT_EQ(schema_problems(log(), {schema("station-log.schema.json")}, true), "");
    const std::vector<std::string> logged = log_lines();
    ASSERT_EQ(logged.size(), 2u);
    const QJsonObject one = QJsonDocument::fromJson(QByteArray::fromStdString(logged[0])).object();
    const QJsonObject two = QJsonDocument::fromJson(QByteArray::fromStdString(logged[1])).object();
    // The log names the path the station was given, not the pseudo-terminal the link leads to.
    EXPECT_EQ(one["port"].toString(), place());
    EXPECT_EQ(one["version"].toString(), "1.05");
    EXPECT_EQ(two["version"].toString(), "2.10") << logged[1];
    EXPECT_EQ(two["files"][0]["size"].toInt(), 30000);
    EXPECT_TRUE(two["passed"].toBool());
}

TEST_F(StationRunTest, NeverLoadsAUnitThatStaysAgainAndCtrlCEndsItCleanly) {
    const auto unit = start_unit();
    ASSERT_TRUE(unit->started());
    plug_in(*unit);
    const auto station = start_station({"--port", place()});
    ASSERT_TRUE(logged_within(1, 20000));
    // It stays three times as long as the station takes to tell a unit has gone.
    handle_events_for(9000);
    EXPECT_EQ(log_lines().size(), 1u);

    station->interrupt();
    const CliResult result = station->finish(5000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("==== PASS  " + place().toStdString()));
    EXPECT_THAT(result.err, HasSubstr("\nsummary: 1 of 1 units succeeded\n"));
    // A second load would have been stored as file-2.bin, so both the folder and the unit's log
    // are searched for it.
    EXPECT_EQ(read_file(unit->scratch_dir() + "/stored/file-2.bin"), "");
    EXPECT_EQ(unit->log().find("stored file-2.bin"), std::string::npos);
}

TEST_F(StationRunTest, CtrlCDuringARunLetsTheUnitBeLoadedAndLoggedFirst) {
    const auto unit = start_unit();
    ASSERT_TRUE(unit->started());
    plug_in(*unit);
    const auto station = start_station({"--port", place()});
    // Once the unit has seen VER, the run has begun but the firmware is still to come, so the
    // interrupt lands before the upload.
    ASSERT_TRUE(unit->wait_for_log("line: VER", 10000)) << unit->log();
    station->interrupt();
    const CliResult result = station->finish(20000);
    ASSERT_TRUE(result.finished);
    // Unlike a gang, which stops after the current line, the station completes the unit it has
    // begun and exits with 0.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(stored(*unit) == image_);
    EXPECT_EQ(log_lines().size(), 1u);
    EXPECT_THAT(result.err, HasSubstr("unit " + place().toStdString() + ": ok in "));
}

TEST_F(StationRunTest, OverTcpTheNextUnitIsLoadedOnceTheConnectionOfTheLastOneClosed) {
    auto first = std::make_unique<UnitSimProcess>(QStringList{"--tcp", "0", "--start-in-loader"});
    ASSERT_TRUE(first->started());
    // Port 0 lets the system pick a free port. The number is kept because the second unit must
    // listen at the same address.
    const int port = first->tcp_port();
    const QString address = QString("127.0.0.1:%1").arg(port);
    const auto station = start_station({"--tcp", address});
    ASSERT_TRUE(logged_within(1, 20000));
    // The first unit is still connected during these two seconds, so no second load may be logged.
    handle_events_for(2000);
    EXPECT_EQ(log_lines().size(), 1u);

    // Ends the first unit, which closes its connection and frees the port for the next one.
    first.reset();
    const auto second = std::make_unique<UnitSimProcess>(
        QStringList{"--tcp", QString::number(port), "--start-in-loader", "--version", "2.10"});
    ASSERT_TRUE(second->started());
    ASSERT_TRUE(logged_within(2, 20000));

    station->interrupt();
    const CliResult result = station->finish(10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const QJsonObject two =
        QJsonDocument::fromJson(QByteArray::fromStdString(log_lines().at(1))).object();
    EXPECT_EQ(two["port"].toString(), address);
    EXPECT_EQ(two["version"].toString(), "2.10") << log_lines().at(1);
}

}  // namespace
}  // namespace quillon::e2e
