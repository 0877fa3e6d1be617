#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QTemporaryDir>
#include <random>
#include <string>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"

// The link goes while a script runs: the pseudo-terminal closed in the middle of the data or
// while the tool waits for the unit, the TCP connection reset with nobody left to reconnect
// to. Each run ends by itself within the deadline, says why, and exits with status 1.
namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSuccess = "SUCCESS. Reading script file complete";
constexpr const char* kTerminated = "status: Script file reading terminated by user/error(s).\n";
constexpr const char* kSerialPortLost =
    "message: Error! Serial port lost: the device was removed or closed. Check RS232 "
    "connection. Exiting script.\n";

class FaultLinkLossTest : public ::testing::Test {
  protected:
    QString script(const std::string& text) { return write_file(dir_.path(), "fault.sld", text); }
    // No settings file from the test's folder: the defaults hold.
    QStringList over_pty(const UnitSimProcess& unit, const QString& script_path) {
        return {"--settings", dir_.filePath("none.ini"), "--port",
                QString::fromStdString(unit.first_line()), script_path};
    }
    static void expect_failed_run(const CliResult& result) {
        ASSERT_TRUE(result.finished) << "the run did not end by itself:\n" << result.err;
        EXPECT_EQ(result.exit_code, 1) << result.err;
        EXPECT_THAT(result.err, Not(HasSubstr(kSuccess)));
    }

    QTemporaryDir dir_;
};

// The unit's end of the pseudo-terminal closes after 3000 bytes: the header and part of the
// first blocks. The file is larger than what the system buffers between the two ends, so the
// tool is still writing when the device goes.
TEST_F(FaultLinkLossTest, ThePseudoTerminalClosedDuringTheDataCancelsTheLoad) {
    UnitSimProcess unit(
        {"--pty", "--start-in-loader", "--drop-after", "3000", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    std::string image(200000, '\0');
    std::mt19937 random(7);
    for (char& byte : image) {
        byte = static_cast<char>(random() & 0xFF);
    }
    write_file(dir_.path(), "firmware.bin", image);
    const QString path = script(
        "_TC \"^M\"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV v1\n_LD\n_DM \"after the load\"\n");

    // _TC and the 2.6 s before the data take about 3.5 s.
    const CliResult result = run_cli(over_pty(unit, path), dir_.path(), 30000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, HasSubstr("message: Upload cancelled/incomplete!!! Upload for "
                                      "firmware.bin section was incomplete.\n"));
    EXPECT_THAT(result.err, HasSubstr(kTerminated));
    EXPECT_THAT(result.err, Not(HasSubstr("after the load")));
    EXPECT_TRUE(unit.wait_for_log("link dropped: the pseudo-terminal is closed", 2000));
    EXPECT_THAT(unit.log(), Not(HasSubstr("stored file-")));
}

// A silent unit: _WP sends CR after CR into 22 s waits. The device goes half a second into
// the first of them, as a USB adapter pulled out.
TEST_F(FaultLinkLossTest, TheDeviceGoneWhileWaitForPromptWaitsEndsTheScriptAtOnce) {
    UnitSimProcess unit({"--pty", "--silent"});
    ASSERT_TRUE(unit.started());
    CliRun run(over_pty(unit, script("_WP\n_DM \"after the wait\"\n")), dir_.path());
    ASSERT_TRUE(unit.wait_for_log("line: \n", 5000)) << unit.log();
    handle_events_for(500);
    unit.send_signal(SIGKILL);

    // Well inside the 22 s the wait would otherwise take.
    const CliResult result = run.finish(10000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, HasSubstr("message: Error! No connection to the unit while waiting "
                                      "for its prompt (_WP)! Exiting script\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("after the wait")));
}

// Ctrl-C while _WP waits for a silent unit: the 22 s prompt wait under way ends at once, the
// script goes no further, and the run ends as stopped.
TEST_F(FaultLinkLossTest, CtrlCWhileWaitForPromptWaitsEndsTheRunAtOnce) {
    UnitSimProcess unit({"--pty", "--silent"});
    ASSERT_TRUE(unit.started());
    CliRun run(over_pty(unit, script("_WP\n_DM \"after the wait\"\n")), dir_.path());
    ASSERT_TRUE(unit.wait_for_log("line: \n", 5000)) << unit.log();
    handle_events_for(500);
    run.interrupt();

    // Well inside the 22 s the wait would otherwise take.
    const CliResult result = run.finish(5000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, Not(HasSubstr("after the wait")));
}

// Ctrl-C while the tool waits for the prompt after a load, from a unit that took the file and
// never answers again: the prompt waits that follow (154 s in all for 5000 bytes) end with the
// one under way, and the run ends as stopped without blaming the unit.
TEST_F(FaultLinkLossTest, CtrlCWhileThePromptAfterALoadIsAwaitedEndsTheRunAtOnce) {
    UnitSimProcess unit({"--pty", "--start-in-loader", "--mute-after-header", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    write_file(dir_.path(), "firmware.bin", std::string(5000, 'x'));
    CliRun run(over_pty(unit, script("_TC \"^M\"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV v1\n_LD\n"
                                     "_DM \"after the load\"\n")),
               dir_.path());
    ASSERT_TRUE(unit.wait_for_log("stored file-1.bin", 15000)) << unit.log();
    // The pause of 1 s and the 1028 ms given to the unit: then the first prompt wait, of 63 s.
    handle_events_for(3500);
    run.interrupt();

    const CliResult result = run.finish(5000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, HasSubstr(kTerminated));
    EXPECT_THAT(result.err, Not(HasSubstr("Unable to receive prompt after upload")));
    EXPECT_THAT(result.err, Not(HasSubstr("after the load")));
}

// The unit's end of the pseudo-terminal closes after 3000 bytes of a 5000-byte load, which the
// system has taken whole: the loss shows after the data. The waits after the load end at once
// with the serial port's message and never try the Ethernet link instead.
TEST_F(FaultLinkLossTest, ThePseudoTerminalClosedAfterTheDataEndsTheWaitsWithTheSerialMessage) {
    UnitSimProcess unit({"--pty", "--start-in-loader", "--drop-after", "3000"});
    ASSERT_TRUE(unit.started());
    write_file(dir_.path(), "firmware.bin", std::string(5000, 'x'));
    const QString path = script(
        "_TC \"^M\"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV v1\n_LD\n_DM \"after the load\"\n");

    const CliResult result = run_cli(over_pty(unit, path), dir_.path(), 20000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, HasSubstr(kSerialPortLost));
    EXPECT_THAT(result.err, Not(HasSubstr("server")));
    EXPECT_THAT(result.err, Not(HasSubstr("Unable to receive prompt after upload")));
    EXPECT_THAT(result.err, Not(HasSubstr("Communications lost")));
    EXPECT_THAT(result.err, Not(HasSubstr("after the load")));
}

// The device goes when the query's CR reaches the unit, while the reply is collected.
TEST_F(FaultLinkLossTest, TheDeviceGoneWhileAQueryWaitsEndsTheScript) {
    UnitSimProcess unit({"--pty", "--silent", "--drop-after", "4"});
    ASSERT_TRUE(unit.started());

    const CliResult result = run_cli(
        over_pty(unit, script("_QC \"VER\"\n_DM \"after the query\"\n")), dir_.path(), 10000);

    expect_failed_run(result);
    EXPECT_THAT(result.err, HasSubstr(kSerialPortLost));
    EXPECT_THAT(result.err, HasSubstr("message: Error! No response detected with _QC command\n"));
    EXPECT_THAT(result.err, HasSubstr(kTerminated));
    EXPECT_THAT(result.err, Not(HasSubstr("after the query")));
    EXPECT_EQ(unit.recorded(), "VER\r");
}

// The unit resets the connection during a query and is gone: the one reconnection is refused.
TEST_F(FaultLinkLossTest, AReconnectionThatIsRefusedEndsInTheConnectionErrorAndStopsTheScript) {
    UnitSimProcess unit(
        {"--tcp", "0", "--start-in-loader", "--drop-after", "5", "--end-after-drop"});
    ASSERT_TRUE(unit.started());
    const QString path = script("_QC \"VER\"\n_SC \"AFTER\"\n_DM \"after the query\"\n");

    const CliResult result = run_cli({"--settings", dir_.filePath("none.ini"), "--tcp",
                                      QString("127.0.0.1:%1").arg(unit.tcp_port()), path},
                                     dir_.path(), 15000);

    expect_failed_run(result);
    // The connection at the start, then the reconnection.
    const std::string attempt = "status: Attempting Ethernet connection. Please wait....\n";
    const std::size_t first = result.err.find(attempt);
    ASSERT_NE(first, std::string::npos) << result.err;
    EXPECT_NE(result.err.find(attempt, first + 1), std::string::npos) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: Error! Connection to server lost\n"
                                      "message: Error! No response detected with _QC command\n"
                                      "message: Exiting script\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("after the query")));
    EXPECT_TRUE(unit.wait_for_exit(5000)) << "the unit should have gone";
    EXPECT_THAT(unit.log(), HasSubstr("no longer listening"));
    EXPECT_THAT(unit.log(), Not(HasSubstr("line: AFTER")));
}

}  // namespace
}  // namespace quillon::e2e
