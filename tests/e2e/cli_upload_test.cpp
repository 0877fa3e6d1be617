/*
 * Runs the command-line tool against a simulated unit and compares the file the unit stored with
 * the image that was sent. The unit starts first, because the port or terminal path handed to the
 * tool comes from the running unit. The image and the script go into a temporary folder, which is
 * passed to the run along with the arguments. Exit code, error output and the unit's log then
 * decide: one test expects a whole load on either link, the other a failed run after a dropped
 * connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <random>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;

constexpr int kRunLimitMs = 60000;

// A 1 MiB image of every byte value, prompt characters, CR and LF among them.
std::string firmware_image() {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The size, 1
    // << 20 = 1048576, is the count the upload message is checked for.
    std::mt19937 random(1234);
    std::string image(1 << 20, '\0');
    for (char& byte : image) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return image;
}

constexpr const char* kLoadScript =
    "_TC \"^M\"\n"
    "_LP 1\n"
    "_LF firmware.bin\n"
    "_LA 1000\n"
    "_LV v1.02\n"
    "_LD\n";

class CliUploadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CliUploadTest, ALoadReachesTheUnitByteForByte) {
    const bool tcp = std::string(GetParam()) == "tcp";
    // Port 0 leaves the choice of a free port to the system, so the real one is asked from the
    // unit below.
    UnitSimProcess unit(tcp ? QStringList{"--tcp", "0", "--store", "stored"}
                            : QStringList{"--pty", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    const std::string image = firmware_image();
    write_file(dir.path(), "firmware.bin", image);
    const QString script = write_file(dir.path(), "load.sld", kLoadScript);
    const QStringList link =
        tcp ? QStringList{"--tcp", QString("127.0.0.1:%1").arg(unit.tcp_port())}
            : QStringList{"--port", QString::fromStdString(unit.first_line())};

    const CliResult result =
        run_cli(QStringList{"--settings", dir.filePath("none.ini")} + link + QStringList{script},
                dir.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("upload: firmware.bin: 1048576 bytes sent"));
    EXPECT_THAT(result.err, HasSubstr("status: SUCCESS. Reading script file complete"));

    // The tool and the unit run side by side, so the tool's end does not prove that the file is
    // written yet; the log line does.
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 5000)) << unit.log();
    QFile stored(unit.scratch_dir() + "/stored/file-1.bin");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two binary strings of 1
    // MiB each.
    EXPECT_TRUE(stored.readAll().toStdString() == image) << "the stored image differs";
    EXPECT_THAT(unit.log(), HasSubstr("address=1000 version=V1.02 ok"));
}

// The parameter becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Links, CliUploadTest, ::testing::Values("pty", "tcp"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace quillon::e2e

namespace quillon::e2e {
namespace {

// The unit resets the connection in the middle of the data: the tool makes the link again
// once, but the unit has lost the file, and the run must say so and end as failed.
TEST(CliUploadFaultTest, ALinkDroppedDuringTheDataNeverEndsAsASuccess) {
    UnitSimProcess unit(
        {"--tcp", "0", "--start-in-loader", "--drop-after", "100000", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    QTemporaryDir dir;
    write_file(dir.path(), "firmware.bin", firmware_image());
    const QString script = write_file(dir.path(), "load.sld", kLoadScript);
    const CliResult result = run_cli({"--settings", dir.filePath("none.ini"), "--tcp",
                                      QString("127.0.0.1:%1").arg(unit.tcp_port()), script},
                                     dir.path(), kRunLimitMs);
    ASSERT_TRUE(result.finished) << "the run did not end by itself";
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Upload cancelled/incomplete!!!"));
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("SUCCESS")));
    EXPECT_THAT(unit.log(), ::testing::Not(HasSubstr("stored file-1.bin")));
}

}  // namespace
}  // namespace quillon::e2e
