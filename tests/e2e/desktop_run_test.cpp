/*
 * Starts the desktop tool as a child process and lets it carry out a whole load with nobody at the
 * controls. The image, the script and the settings file are laid out in a temporary folder that is
 * also the tool's working folder. The unit has to run before that, since its first output line is
 * what QUILLON_COM1 is set to. The way the process ended is checked first, then the stored file
 * and the unit's log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;

// A settings file of the desktop tool's form: one counted line per setting.
std::string settings_text(const std::map<int, std::string>& values) {
    std::string text = "; desktop run\n";
    // All 26 lines are written, a number missing from the map with an empty value: {1, "COM1"}
    // alone gives Setting1=COM1, then Setting2= and so on to Setting26=.
    for (int n = 1; n <= 26; ++n) {
        const auto value = values.find(n);
        text += "Setting" + std::to_string(n) + "=" +
                (value != values.end() ? value->second : std::string()) + "\n";
    }
    return text;
}

// The desktop tool itself, on Qt's offscreen platform, finds quillon-unit-sim on COM1 (its
// pseudo-terminal), runs the script of the automatic mode through the real serial port, and
// ends by itself with status 0 once the load is done.
TEST(DesktopRunTest, AutomaticModeFindsTheUnitLoadsTheFileAndEnds) {
    UnitSimProcess unit({"--pty", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    std::string image(20000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The i / 256 term shifts each block of 256 bytes by one: byte 0 is 0, byte 256 is (1792 +
        // 1) & 0xFF = 1. Without it the blocks would be identical, and a lost and a repeated block
        // could cancel out unseen.
        image[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    write_file(dir.path(), "firmware.bin", image);
    const QString script = write_file(dir.path(), "auto.sld",
                                      "_TC \"^M\"\n_QC \"VER\"\n_LP 1\n_LF firmware.bin\n"
                                      "_LA 4000\n_LV v2.1\n_LD\n");
    write_file(dir.path(), "QuillonDefault.ini",
               settings_text({{1, "COM1"},
                              {2, "38400"},
                              {6, script.toStdString()},
                              {8, "Automatic"},
                              {14, "#"},
                              {15, ">"}}));

    // The environment set on a QProcess replaces the inherited one, so the additions are made to a
    // copy of it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUILLON_COM1", QString::fromStdString(unit.first_line()));
    QProcess desktop;
    desktop.setProcessEnvironment(environment);
    desktop.setWorkingDirectory(dir.path());
    desktop.setStandardInputFile(QProcess::nullDevice());
    desktop.start(QUILLON_GUI_PATH, {});
    ASSERT_TRUE(desktop.waitForStarted(5000));
    const bool ended = desktop.waitForFinished(45000);
    // A tool still running is killed and waited for before the assertion below leaves the test;
    // the first answer stays in `ended`.
    if (!ended) {
        desktop.kill();
        desktop.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the desktop tool did not end by itself";
    EXPECT_EQ(desktop.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desktop.exitCode(), 0) << desktop.readAllStandardError().toStdString();

    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    QFile stored(unit.scratch_dir() + "/stored/file-1.bin");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().toStdString() == image) << "the stored image differs";
    EXPECT_THAT(unit.log(), HasSubstr("address=4000 version=V2.1 ok"));
    EXPECT_THAT(unit.log(), HasSubstr("line: VER"));
}

}  // namespace
}  // namespace quillon::e2e
