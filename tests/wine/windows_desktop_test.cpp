#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"
#include "tests/wine/test_files.h"
#include "tests/wine/wine_runner.h"

namespace quillon::wine {
namespace {

using e2e::UnitSimProcess;
using ::testing::HasSubstr;

// Wine starts a window program and probes the ports in a few seconds; the load with its pauses
// takes about fifteen more.
constexpr int kStartLimitMs = 60000;
constexpr int kRunLimitMs = 90000;

// xdotool on the test's X display; answers its standard output.
QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The titles of the shown windows, one a line, for a failure's message.
std::string shown_window_titles() {
    std::string titles;
    for (const QString& id : xdotool({"search", "--onlyvisible", "--name", ""}).split('\n')) {
        titles += "\n  " + id.toStdString() + ": " + xdotool({"getwindowname", id}).toStdString();
    }
    return titles;
}

// The first shown window whose title has `name` in it, or an empty string.
QString shown_window(const QString& name) {
    return xdotool({"search", "--onlyvisible", "--name", name}).section('\n', 0, 0);
}

// The desktop tool, quillon.exe, under Wine on a real X display against quillon-unit-sim on a
// COM port of the prefix, driven with the real mouse and keyboard. The status line's texts are
// read from the log QUILLON_STATUS_LOG asks it to keep. With QUILLON_SCREENSHOT_DIR set, each
// step leaves a picture there (scripts/gui-tour.sh uses that for its Windows part).
class WindowsDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (desktop_exe().isEmpty()) {
            GTEST_SKIP() << "QUILLON_WINDOWS_DESKTOP names no quillon.exe (it is built where "
                            "scripts/build-qt-windows.sh has built Qt for Windows)";
        }
        if (qEnvironmentVariable("DISPLAY").isEmpty()) {
            GTEST_SKIP() << "no X display (scripts/with-x-display.sh gives one)";
        }
        prefix_ = std::make_unique<WinePrefix>(WinePrefix::Display::shown);
        ASSERT_EQ(prefix_->problem(), "") << "Wine could not make a prefix";
        ASSERT_TRUE(dir_.isValid());
    }

    static QString desktop_exe() { return qEnvironmentVariable("QUILLON_WINDOWS_DESKTOP"); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    std::string status_log() const { return file_contents(path("status.log")); }
    bool wait_for_status(const std::string& text, int timeout_ms) {
        return e2e::wait_until([&] { return status_log().find(text) != std::string::npos; },
                               timeout_ms);
    }

    std::unique_ptr<ProgramRun> start_desktop() {
        QProcessEnvironment environment = prefix_->environment();
        // Drive Z: is the machine's root in every Wine prefix.
        environment.insert("QUILLON_STATUS_LOG", "Z:" + path("status.log"));
        return std::make_unique<ProgramRun>("wine", QStringList{desktop_exe()}, dir_.path(),
                                            environment);
    }

    void snap(const QString& name) {
        const QString shots = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
        if (shots.isEmpty()) {
            return;
        }
        QDir().mkpath(shots);
        QProcess::execute(QUILLON_SCREEN_GRAB_PATH, {QDir(shots).filePath(name + ".png")});
    }

    // A prefix of its own: the runner's tests share one without a display.
    std::unique_ptr<WinePrefix> prefix_;
    QTemporaryDir dir_;
};

TEST_F(WindowsDesktopTest, TheWindowFindsTheUnitOnItsCOMPortAndLoadsAFileByteForByte) {
    const std::string image = random_image(64 * 1024, 2718);
    write_file(path("firmware.bin"), image);
    write_file(path("load.sld"), kQueryAndLoad);

    UnitSimProcess unit({"--pty", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    prefix_->map_com_port(1, unit.first_line());
    const auto desktop = start_desktop();

    ASSERT_TRUE(wait_for_status("Established communication on COM 1", kStartLimitMs))
        << "status line so far:\n"
        << status_log();
    QString window;
    ASSERT_TRUE(
        e2e::wait_until([&] { return !(window = shown_window("Quillon")).isEmpty(); }, 10000))
        << "no window named Quillon; the windows:" << shown_window_titles();
    e2e::handle_events_for(500);
    snap("w01-found-the-unit-on-COM1");

    // A first click makes the window the active one (Wine takes it for that alone), in the
    // terminal pane, where it does nothing else. The open button lies 40 to 65 pixels below
    // the menu bar, which is 20 to 30 high.
    xdotool({"mousemove", "--window", window, "300", "200", "click", "1"});
    e2e::handle_events_for(500);
    // Wine's file dialog shows as a window of its own, whose title X may not be told.
    const QStringList before = xdotool({"search", "--onlyvisible", "--name", ""}).split('\n');
    xdotool({"mousemove", "--window", window, "96", "76", "click", "1"});
    ASSERT_TRUE(e2e::wait_until(
        [&] {
            const QStringList now = xdotool({"search", "--onlyvisible", "--name", ""}).split('\n');
            return std::any_of(now.begin(), now.end(),
                               [&](const QString& id) { return !before.contains(id); });
        },
        20000))
        << "no file dialog after a click on the open button; the windows:" << shown_window_titles();
    e2e::handle_events_for(1000);
    snap("w02-file-dialog");
    xdotool({"type", "--delay", "60", "load.sld"});
    xdotool({"key", "Return"});

    ASSERT_TRUE(wait_for_status("Reading script file. Please wait....", 20000)) << status_log();
    ASSERT_TRUE(unit.wait_for_log("line: LF 1000", kRunLimitMs)) << unit.log();
    snap("w03-loading");
    ASSERT_TRUE(wait_for_status("SUCCESS. Reading script file complete", kRunLimitMs))
        << status_log();
    e2e::handle_events_for(500);
    snap("w04-success");

    EXPECT_THAT(unit.log(), HasSubstr("line: VER"));
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    EXPECT_THAT(unit.log(), HasSubstr("address=1000 version=V1.02 ok"));
    EXPECT_TRUE(file_contents(unit.scratch_dir() + "/stored/file-1.bin") == image)
        << "the stored image differs";

    // Closing the main window ends the program with status 0.
    xdotool({"mousemove", "--window", window, "300", "200", "click", "1"});
    xdotool({"key", "alt+F4"});
    const RunResult end = desktop->finish(20000);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.exit_code, 0) << end.err;
}

}  // namespace
}  // namespace quillon::wine
