#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/event_wait.h"
#include "tests/e2e/unit_sim_process.h"

// quillon-cli against quillon-unit-sim while the link goes: what reaches the unit after the
// TCP link is made again, how often it is made again, what a query cut by it answers, a
// serial device gone during _TC, and the forms of --tcp.
namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kRunLimitMs = 20000;
constexpr const char* kConnectionLost = "message: Error! Connection to server lost\n";
constexpr const char* kNoResponseQc = "message: Error! No response detected with _QC command\n";

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class LinkRecoveryTest : public ::testing::Test {
  protected:
    QString script(const std::string& text) { return write_file(dir_.path(), "link.sld", text); }
    // No settings file from the test's folder: the defaults hold.
    CliResult run_over_tcp(UnitSimProcess& unit, const std::string& text) {
        return run_cli({"--settings", dir_.filePath("none.ini"), "--tcp",
                        QString("127.0.0.1:%1").arg(unit.tcp_port()), script(text)},
                       dir_.path(), kRunLimitMs);
    }

    QTemporaryDir dir_;
};

// The unit resets the link as soon as "VER" has come, before its line end, once, and answers
// 50 ms after each line. What it receives over both links: the first link's prompt check, the
// cut "VER", the new link's prompt check and a CR, then the next query whole; and the answer
// to that CR stays out of the query's reply ("END" goes only when the reply is "1.05").
TEST_F(LinkRecoveryTest, AfterAReconnectionNoCommandIsLeftWithoutItsLineEnd) {
    UnitSimProcess unit({"--tcp", "0", "--start-in-loader", "--drop-on", "VER", "--latency", "50"});
    ASSERT_TRUE(unit.started());

    const CliResult result =
        run_over_tcp(unit, "_QC \"VER\"\n_QC \"VER\"\n_CE \"1.05\" _SC \"END\"\n");

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(
        unit.wait_for_recorded("\r\r\n"
                               "VER"
                               "\r\r\n"
                               "\r"
                               "VER\r\n"
                               "END\r",
                               3000))
        << unit.recorded();
    ASSERT_TRUE(unit.wait_for_log("line: END\n", 3000)) << unit.log();
    EXPECT_THAT(unit.log(), Not(HasSubstr("line: VERVER")));
    EXPECT_EQ(count_of(unit.log(), "client connected"), 2);
}

// A unit that resets the link at every query: the first link and the one reconnection, then
// the link is given up and the script stopped.
TEST_F(LinkRecoveryTest, AUnitThatDropsEveryCommandIsReconnectedOnceThenGivenUp) {
    UnitSimProcess unit(
        {"--tcp", "0", "--start-in-loader", "--drop-on", "VER", "--drop-times", "100"});
    ASSERT_TRUE(unit.started());

    const CliResult result =
        run_over_tcp(unit, "_QC \"VER\"\n_QC \"VER\"\n_QC \"VER\"\n_QC \"VER\"\n_DM \"after\"\n");

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(count_of(result.err, kConnectionLost), 1) << result.err;
    EXPECT_THAT(result.err, Not(HasSubstr("after")));
    EXPECT_TRUE(wait_until([&] { return count_of(unit.log(), "link dropped") == 2; }, 3000))
        << unit.log();
    EXPECT_EQ(count_of(unit.log(), "client connected"), 2) << unit.log();
    // The prompt checks of both links (a CR, then CR LF) and the CR after the second: the
    // queries never came whole.
    EXPECT_EQ(count_of(unit.log(), "line: \n"), 5) << unit.log();
    EXPECT_EQ(count_of(unit.log(), "line: "), 5) << unit.log();
}

// The unit answers a bare CR with "Ready". The reconnection's prompt check gets that
// answer; the query it cut short gets nothing, and the condition on it does not hold.
TEST_F(LinkRecoveryTest, AQueryCutByAReconnectionIsNeverAnsweredByThePromptCheck) {
    UnitSimProcess unit(
        {"--tcp", "0", "--start-in-loader", "--drop-on", "VER", "--cr-answer", "Ready"});
    ASSERT_TRUE(unit.started());

    const CliResult result =
        run_over_tcp(unit, "_QC \"VER\"\n_CS \"Ready\" _SC \"WRONG\"\n_SC \"END\"\n");

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(kNoResponseQc));
    ASSERT_TRUE(unit.wait_for_log("line: END\n", 3000)) << unit.log();
    EXPECT_THAT(unit.log(), Not(HasSubstr("line: WRONG")));
}

// The device goes with _TC's first CR. With no Ethernet address in the settings the tool's
// default one reaches nobody: a fallback to Ethernet would take 5 s per attempt.
TEST_F(LinkRecoveryTest, ASerialDeviceGoneDuringTheLoaderTestStopsTheScriptAtOnce) {
    UnitSimProcess unit({"--pty", "--silent", "--drop-after", "1"});
    ASSERT_TRUE(unit.started());
    QElapsedTimer clock;
    clock.start();

    const CliResult result =
        run_cli({"--settings", dir_.filePath("none.ini"), "--port",
                 QString::fromStdString(unit.first_line()), script("_TC \"^M\"\n_DM \"after\"\n")},
                dir_.path(), 10000);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("message: Error! Serial port lost: the device was removed "
                                      "or closed. Check RS232 connection. Exiting script.\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("Ethernet")));
    EXPECT_THAT(result.err, Not(HasSubstr("server")));
    EXPECT_THAT(result.err, Not(HasSubstr("after")));
}

// The unit resets the link when the upload header arrives. The tool makes the link again in
// the 2.6 s before the data, but the unit on the new link never saw a header: the load fails,
// nothing of the file goes to the new link, and the report and the exit status say so.
TEST_F(LinkRecoveryTest, ALinkMadeAgainAfterTheHeaderFailsTheLoad) {
    UnitSimProcess unit(
        {"--tcp", "0", "--start-in-loader", "--drop-on", "LF", "--store", "stored"});
    ASSERT_TRUE(unit.started());
    write_file(dir_.path(), "firmware.bin", std::string(10000, 'x'));
    const QString report = dir_.filePath("run.json");
    const QString path =
        script("_TC \"^M\"\n_LP 1\n_LF firmware.bin\n_LA 1000\n_LV v1\n_LD\n_SC \"AFTER\"\n");

    const CliResult result =
        run_cli({"--settings", dir_.filePath("none.ini"), "--tcp",
                 QString("127.0.0.1:%1").arg(unit.tcp_port()), "--report", report, path},
                dir_.path(), kRunLimitMs);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::size_t rebuilt = result.err.find(
        "message: Error! The Ethernet connection was lost during the upload and made again: the "
        "unit did not receive the whole file. Cancel upload.\n");
    const std::size_t incomplete = result.err.find(
        "message: Upload cancelled/incomplete!!! Upload for firmware.bin section was "
        "incomplete.\n");
    ASSERT_NE(rebuilt, std::string::npos) << result.err;
    ASSERT_NE(incomplete, std::string::npos) << result.err;
    EXPECT_LT(rebuilt, incomplete) << result.err;
    EXPECT_THAT(result.err, HasSubstr("load failed: line 6: _LD"));
    EXPECT_THAT(result.err, Not(HasSubstr("SUCCESS")));
    const QJsonObject run = QJsonDocument::fromJson(read_all(report)).object();
    EXPECT_EQ(run["result"].toString(), "terminated");
    const QJsonArray uploads = run["uploads"].toArray();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_FALSE(uploads[0].toObject()["completed"].toBool(true));
    // Both links, and on the second nothing but the prompt check and CRs: no byte of the file.
    EXPECT_TRUE(wait_until([&] { return count_of(unit.log(), "client connected") == 2; }, 3000))
        << unit.log();
    const std::string received = unit.recorded();
    const std::size_t header = received.find("LF 1000 10000");
    ASSERT_NE(header, std::string::npos) << received;
    const std::size_t after_header = received.find('\r', header);
    ASSERT_NE(after_header, std::string::npos);
    EXPECT_EQ(received.find_first_not_of("\r\n", after_header), std::string::npos)
        << received.substr(after_header);
    EXPECT_THAT(unit.log(), Not(HasSubstr("stored file-")));
    EXPECT_THAT(unit.log(), Not(HasSubstr("line: AFTER")));
}

struct TcpFormCase {
    const char* name;
    const char* form;  // %1 stands for the unit's port
    int exit_code;
    const char* said;  // on standard error
};

void PrintTo(const TcpFormCase& c, std::ostream* os) {
    *os << c.form;
}

class TcpFormTest : public LinkRecoveryTest, public ::testing::WithParamInterface<TcpFormCase> {};

TEST_P(TcpFormTest, ConnectsOrRefusesClearly) {
    UnitSimProcess unit({"--tcp", "0", "--start-in-loader"});
    ASSERT_TRUE(unit.started());
    const QString form = QString(GetParam().form).arg(unit.tcp_port());

    const CliResult result =
        run_cli({"--settings", dir_.filePath("none.ini"), "--tcp", form, script("_SC \"HELLO\"\n")},
                dir_.path(), kRunLimitMs);

    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
    EXPECT_THAT(result.err, HasSubstr(GetParam().said));
    if (GetParam().exit_code == 0) {
        EXPECT_TRUE(unit.wait_for_log("line: HELLO\n", 3000)) << unit.log();
    } else {
        EXPECT_THAT(unit.log(), Not(HasSubstr("client connected")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TcpFormTest,
    ::testing::Values(TcpFormCase{"AddressAndPort", "127.0.0.1:%1", 0, "SUCCESS"},
                      TcpFormCase{"HostNameAndPort", "localhost:%1", 0, "SUCCESS"},
                      TcpFormCase{"BracketedAddressAndPort", "[127.0.0.1]:%1", 0, "SUCCESS"},
                      TcpFormCase{"BracketedIpv6AndPort", "[::1]:%1", 2, "::1 is an IPv6 address"},
                      TcpFormCase{"BareIpv6", "::1", 2, "::1 is an IPv6 address"}),
    [](const ::testing::TestParamInfo<TcpFormCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quillon::e2e
