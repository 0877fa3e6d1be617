#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Wine starts each run in one to three seconds; a gang's runs start together.
constexpr int kRunLimitMs = 90000;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The processes of this machine whose command line names `text`: Wine gives a Windows
// program's Linux process the program's own command line.
std::vector<int> processes_naming(const std::string& text) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process that ends meanwhile fails the read ("No such process"): the insertion
        // takes that into the stream's state, where an iterator over the buffer would throw.
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream read;
        read << file.rdbuf();
        const std::string command_line = read.str();
        if (command_line.find(text) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
        if (done()) {
            return true;
        }
        e2e::handle_events_for(100);
    }
    return done();
}

// The gang and the station of quillon-cli.exe under Wine, on COM ports of the test's Wine
// prefix mapped to simulated units' pseudo-terminals.
class WindowsProductionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(windows_cli().isEmpty())
            << "QUILLON_WINDOWS_CLI names no quillon-cli.exe (scripts/test-windows.sh sets it)";
        ASSERT_EQ(test_prefix().problem(), "") << "Wine could not make a prefix";
        test_prefix().unmap_com_ports();
        ASSERT_TRUE(dir_.isValid());
        image_ = random_image(30000, 31);
        write_file(path("firmware.bin"), image_);
        write_file(path("load.sld"), kQueryAndLoad);
    }
    void TearDown() override {
        // A test that failed leaves nothing running: whatever names its folder goes.
        for (const int pid : processes_naming(marker_)) {
            ::kill(pid, SIGKILL);
        }
        test_prefix().unmap_com_ports();
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Units on COM 3, COM 4, ...: the arguments that name them.
    QStringList start_units(int count, const QStringList& knobs = {}) {
        QStringList links;
        for (int i = 0; i < count; ++i) {
            units_.push_back(std::make_unique<UnitSimProcess>(
                QStringList{"--pty", "--start-in-loader", "--store", "stored"} + knobs));
            if (!units_.back()->started()) {
                ADD_FAILURE() << "quillon-unit-sim did not start";
                return {};
            }
            test_prefix().map_com_port(3 + i, units_.back()->first_line());
            links << "--port" << QString("COM%1").arg(3 + i);
        }
        return links;
    }
    std::unique_ptr<ProgramRun> start_windows(const QStringList& arguments) {
        return std::make_unique<ProgramRun>(
            "wine", QStringList{windows_cli(), "--settings", "none.ini"} + arguments, dir_.path(),
            test_prefix().environment());
    }
    // The gangs' and stations' folders for their runs' reports, in the prefix's temporary
    // folder (C:\users\NAME\Temp).
    static QStringList scratch_folders() {
        QStringList found;
        const QString users = test_prefix().environment().value("WINEPREFIX") + "/drive_c/users";
        for (const QString& user : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            found += QDir(users + "/" + user + "/Temp")
                         .entryList({"quillon-cli.*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        }
        return found;
    }
    std::string stored(const UnitSimProcess& unit) const {
        return file_contents(unit.scratch_dir() + "/stored/file-1.bin");
    }

    QTemporaryDir dir_;
    // The test's folder, which every run's command line names where the script is given by
    // its Linux path (Wine opens it on its Z: drive).
    std::string marker_ = QDir(dir_.path()).dirName().toStdString();
    std::string image_;
    std::vector<std::unique_ptr<UnitSimProcess>> units_;
};

TEST_F(WindowsProductionTest, AGangOfTwoLoadsBothUnitsByteForByte) {
    const QStringList links = start_units(2);
    ASSERT_EQ(links.size(), 4);
    const RunResult gang = start_windows(links + QStringList{"--report", "gang.json", "load.sld"})
                               ->finish(kRunLimitMs);

    ASSERT_TRUE(gang.finished) << gang.err;
    EXPECT_EQ(gang.exit_code, 0) << gang.err;
    for (const auto& unit : units_) {
        ASSERT_TRUE(unit->wait_for_log("stored file-1.bin", 5000)) << unit->log();
        EXPECT_TRUE(stored(*unit) == image_) << unit->first_line();
    }
    EXPECT_THAT(gang.err, HasSubstr("unit COM3: ok in "));
    EXPECT_THAT(gang.err, HasSubstr("unit COM4: ok in "));
    EXPECT_THAT(gang.err, HasSubstr("\r\nsummary: 2 of 2 units succeeded\r\n"));
    // Standard error ends each line with one CR LF, whatever the runs' own line ends are;
    // standard output has the units' bytes, with the CR LF the unit sent.
    EXPECT_THAT(gang.err, Not(HasSubstr("\r\r")));
    EXPECT_THAT(gang.err, HasSubstr("[COM3] status: SUCCESS. Reading script file complete\r\n"));
    EXPECT_THAT(gang.out, HasSubstr("[COM3] 1.05\r\n"));
    EXPECT_THAT(gang.out, HasSubstr("[COM4] 1.05\r\n"));
    EXPECT_THAT(gang.out, Not(HasSubstr("\r\r")));
    const auto report = nlohmann::json::parse(file_contents(path("gang.json")), nullptr, false);
    ASSERT_TRUE(report.is_object()) << file_contents(path("gang.json"));
    EXPECT_EQ(report["exit_status"], 0);
    ASSERT_EQ(report["units"].size(), 2u);
    EXPECT_EQ(report["units"][0]["report"]["result"], "success");
    EXPECT_EQ(report["units"][1]["report"]["result"], "success");
}

// The first Ctrl-C reaches the gang alone, which stops each run after its current line: the
// runs end as stopped, not at once.
TEST_F(WindowsProductionTest, CtrlCStopsEveryRunOfAGangAfterItsCurrentLine) {
    write_file(path("wait.sld"), "_WP\n_DM \"after the wait\"\n");
    const QStringList links = start_units(2, {"--silent"});
    ASSERT_EQ(links.size(), 4);
    const auto gang = start_windows(links + QStringList{path("wait.sld")});
    for (const auto& unit : units_) {
        ASSERT_TRUE(unit->wait_for_recorded("\r", 30000)) << unit->log();
    }
    gang->interrupt();
    const RunResult result = gang->finish(15000);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("stopping every run after its current line"));
    EXPECT_THAT(result.err, HasSubstr("summary: 0 of 2 units succeeded"));
    EXPECT_THAT(result.err, Not(HasSubstr("after the wait")));
    EXPECT_THAT(result.err, Not(HasSubstr("ended at once")));
}

TEST_F(WindowsProductionTest, AStationLoadsAUnitAndLogsItsLine) {
    const QStringList links = start_units(1);
    ASSERT_EQ(links.size(), 2);
    const auto station = start_windows(QStringList{"--station", "--log", "station.log"} + links +
                                       QStringList{"load.sld"});
    ASSERT_TRUE(wait_until([&] { return !file_contents(path("station.log")).empty(); }, 60000))
        << "no line in the station's log";
    station->interrupt();
    const RunResult result = station->finish(15000);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("==== PASS  COM3"));
    EXPECT_THAT(result.err, HasSubstr("\r\nsummary: 1 of 1 units succeeded\r\n"));
    EXPECT_TRUE(stored(*units_[0]) == image_);
    const std::vector<std::string> logged = lines_of(file_contents(path("station.log")));
    ASSERT_EQ(logged.size(), 1u);
    const auto line = nlohmann::json::parse(logged[0], nullptr, false);
    ASSERT_TRUE(line.is_object()) << logged[0];
    EXPECT_EQ(line["port"], "COM3");
    EXPECT_EQ(line["version"], "1.05");
    EXPECT_EQ(line["passed"], true);
}

// A gang killed outright cannot end its runs: the system does, through the job it put them in,
// and each run watches its gang too. The folder for their reports goes with the gang's handle
// to it.
TEST_F(WindowsProductionTest, AKilledGangLeavesNoRunAndNoFolderBehind) {
    write_file(path("wait.sld"), "_WP\n");
    const QStringList links = start_units(2, {"--silent"});
    ASSERT_EQ(links.size(), 4);
    const auto gang = start_windows(links + QStringList{path("wait.sld")});
    for (const auto& unit : units_) {
        ASSERT_TRUE(unit->wait_for_recorded("\r", 30000)) << unit->log();
    }
    // The gang and its two runs, each naming the script in the test's folder.
    ASSERT_EQ(processes_naming(marker_).size(), 3u);
    ASSERT_EQ(scratch_folders().size(), 1);
    gang->kill();
    EXPECT_TRUE(wait_until([&] { return processes_naming(marker_).empty(); }, 10000))
        << processes_naming(marker_).size() << " left";
    EXPECT_TRUE(wait_until([&] { return scratch_folders().isEmpty(); }, 5000))
        << scratch_folders().join(" ").toStdString();
}

}  // namespace
}  // namespace quillon::wine
