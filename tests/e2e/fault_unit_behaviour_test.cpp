#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/unit_sim_process.h"

// A unit that misbehaves on a sound link: silent after an upload header, a flood of text with
// no prompt, a reply longer than the tool's reply buffer. Each run ends by itself within the
// deadline, in the way the tool defines for it.
namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSuccess = "status: SUCCESS. Reading script file complete\n";

class FaultUnitTest : public ::testing::Test {
  protected:
    // `link` is "pty" or "tcp".
    void start_unit(const std::string& link, const QStringList& knobs) {
        tcp_ = link == "tcp";
        unit_.emplace((tcp_ ? QStringList{"--tcp", "0"} : QStringList{"--pty"}) +
                      QStringList{"--start-in-loader"} + knobs);
        ASSERT_TRUE(unit_->started());
    }
    CliResult run(const std::string& text, int deadline_ms) {
        const QString script = write_file(dir_.path(), "fault.sld", text);
        const QStringList link =
            tcp_ ? QStringList{"--tcp", QString("127.0.0.1:%1").arg(unit_->tcp_port())}
                 : QStringList{"--port", QString::fromStdString(unit_->first_line())};
        return run_cli(
            QStringList{"--settings", dir_.filePath("none.ini")} + link + QStringList{script},
            dir_.path(), deadline_ms);
    }

    QTemporaryDir dir_;
    bool tcp_ = false;
    std::optional<UnitSimProcess> unit_;
};

class FaultPerLinkTest : public FaultUnitTest, public ::testing::WithParamInterface<const char*> {};

std::string link_name(const ::testing::TestParamInfo<const char*>& row) {
    return row.param;
}

// Over TCP only: on the serial line the first prompt attempt after a 2000-byte file alone
// waits 1131 ticks (62 s). Over TCP the three attempts are collections of 6000 passes, about
// 30 s in all.
TEST_F(FaultUnitTest, AUnitSilentAfterTheHeaderFailsTheLoadAndTheScriptStops) {
    ASSERT_NO_FATAL_FAILURE(start_unit("tcp", {"--mute-after-header", "--store", "stored"}));
    write_file(dir_.path(), "firmware.bin", std::string(2000, 'Q'));

    const CliResult result =
        run("_TC \"^M\"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV v1\n_LD\n_SC \"AFTER\"\n", 50000);

    ASSERT_TRUE(result.finished) << "the run did not end by itself:\n" << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: Error! Unable to receive prompt after upload. "
                                      "Upload unsuccessful. Exiting script.\n"));
    EXPECT_THAT(result.err, HasSubstr("status: Script file reading terminated by user/error(s)."));
    EXPECT_THAT(result.err, Not(HasSubstr(kSuccess)));
    // The data arrived whole; only the answer never came.
    EXPECT_TRUE(unit_->wait_for_log("stored file-1.bin", 2000)) << unit_->log();
    EXPECT_THAT(unit_->log(), Not(HasSubstr("line: AFTER")));
}

// 10 MB of text and no prompt in answer to a query: the collection ends at its 2000 passes,
// long before the command time-out, and the script goes on, as it does after any query that
// got no prompt; the version condition finds no version in what came.
class FaultFloodTest : public FaultPerLinkTest {};

TEST_P(FaultFloodTest, TheQueryEndsAtItsPassLimitAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start_unit(GetParam(), {"--flood", "10000000"}));

    const CliResult result =
        run("_QC \"VER\"\n_DM \"after the query\"\n_AG \"1\" _DM \"version 1 or later\"\n", 20000);

    ASSERT_TRUE(result.finished) << "the run did not end by itself:\n" << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: after the query\n"
                                      "message: Prev _QC does not have version info.\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("Timeout error!")));
    EXPECT_THAT(result.err, HasSubstr(kSuccess));
}

INSTANTIATE_TEST_SUITE_P(Links, FaultFloodTest, ::testing::Values("pty", "tcp"), link_name);

// 1500 bytes and the prompt in one piece: the collector keeps the reply's last part, which
// ends with the version, inside its 1000 bytes, and the run goes on.
class FaultLongReplyTest : public FaultPerLinkTest {};

TEST_P(FaultLongReplyTest, TheReplyKeepsItsTailAndTheRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(start_unit(GetParam(), {"--long-reply", "1500"}));

    const CliResult result = run(
        "_QC \"VER\"\n_CS \"1.05\" _SC \"HELLO\"\n_AG \"1\" _DM \"version 1 or later\"\n", 20000);

    ASSERT_TRUE(result.finished) << "the run did not end by itself:\n" << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // What was kept begins inside the filler and ends with the version.
    EXPECT_THAT(result.err, HasSubstr("message: Prev _QC does not have version info.\n"));
    EXPECT_THAT(result.err, HasSubstr(kSuccess));
    EXPECT_TRUE(unit_->wait_for_log("line: HELLO\n", 2000)) << unit_->log();
}

INSTANTIATE_TEST_SUITE_P(Links, FaultLongReplyTest, ::testing::Values("pty", "tcp"), link_name);

}  // namespace
}  // namespace quillon::e2e
