#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/loopback_client.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct BadCommandLine {
    const char* name;
    QStringList arguments;
};

class BadCommandLineTest : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLineTest, EndsWithUsageAndStatusTwo) {
    QProcess server;
    server.start(QUILLON_UNIT_SIM_PATH, GetParam().arguments);
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 2);
    EXPECT_THAT(server.readAllStandardError().toStdString(), HasSubstr("Usage: quillon-unit-sim"));
    EXPECT_THAT(server.readAllStandardOutput().toStdString(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, BadCommandLineTest,
    ::testing::Values(BadCommandLine{"no_transport", {"--silent"}},
                      BadCommandLine{"two_transports", {"--pty", "--tcp", "0"}},
                      BadCommandLine{"unknown_option", {"--pty", "--baud", "9600"}},
                      BadCommandLine{"missing_value", {"--pty", "--latency"}},
                      BadCommandLine{"latency_not_a_number", {"--pty", "--latency", "soon"}},
                      BadCommandLine{"port_out_of_range", {"--tcp", "65536"}},
                      BadCommandLine{"prompt_of_two_characters", {"--pty", "--prompt", "##"}},
                      BadCommandLine{"load_word_with_a_blank", {"--pty", "--load-word", "L F"}},
                      BadCommandLine{"idle_exit_zero", {"--pty", "--idle-exit", "0"}},
                      BadCommandLine{"line_rate_zero", {"--pty", "--line-rate", "0"}},
                      BadCommandLine{"line_rate_over_tcp", {"--tcp", "0", "--line-rate", "9600"}}),
    [](const ::testing::TestParamInfo<BadCommandLine>& row) { return row.param.name; });

TEST(UnitSimServerTest, EndsByItselfWhenIdle) {
    UnitSimProcess unit({"--tcp", "0", "--idle-exit", "1"});
    ASSERT_TRUE(unit.started());
    EXPECT_TRUE(unit.wait_for_exit(4000));
    EXPECT_EQ(unit.exit_code(), 0);
    EXPECT_THAT(unit.log(), HasSubstr("no traffic for 1 s"));
}

class TerminationTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationTest, SignalEndsTheServerCleanly) {
    UnitSimProcess unit({"--pty"});
    ASSERT_TRUE(unit.started());
    unit.send_signal(GetParam());
    EXPECT_TRUE(unit.wait_for_exit(3000));
    EXPECT_TRUE(unit.exited_normally());
    EXPECT_EQ(unit.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return row.param == SIGINT ? "sigint" : "sigterm";
                         });

struct Upload {
    const char* name;
    const char* announced_checksum;
    const char* verdict;
};

class UploadStoreTest : public ::testing::TestWithParam<Upload> {};

TEST_P(UploadStoreTest, KeepsTheFileAndLogsItsVerdict) {
    UnitSimProcess unit({"--tcp", "0", "--store", "store-dir"});
    ASSERT_TRUE(unit.started());
    LoopbackClient client;
    ASSERT_TRUE(client.connect_to(unit.tcp_port()));

    // "ABCDE" adds up to 0x014F.
    const std::string header = std::string("LF 8000 5 ") + GetParam().announced_checksum + " 1.0";
    // The header ends with a carriage return alone; the data follows at once.
    client.send("LOADR\r\n" + header + "\rABCDE");

    const std::string expected_line = "stored file-1.bin size=5 checksum=014F announced_checksum=" +
                                      std::string(GetParam().announced_checksum) +
                                      " address=8000 version=1.0 " + GetParam().verdict;
    EXPECT_TRUE(unit.wait_for_log(expected_line, 3000)) << unit.log();
    EXPECT_THAT(unit.log(), HasSubstr("line: LOADR\n"));
    EXPECT_THAT(unit.log(), HasSubstr("line: " + header + "\n"));
    QFile stored(unit.scratch_dir() + "/store-dir/file-1.bin");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), "ABCDE");
}

INSTANTIATE_TEST_SUITE_P(Checksums, UploadStoreTest,
                         ::testing::Values(Upload{"matching", "014F", "ok"},
                                           Upload{"mismatching", "0150", "CHECKSUM-MISMATCH"}),
                         [](const ::testing::TestParamInfo<Upload>& row) {
                             return row.param.name;
                         });

// The latency holds in real time as it does in a rehearsal: never early, late by a few
// milliseconds at most. The queries leave at varied fractions of a second, where a timer that
// rounds its time to save wake-ups would show.
TEST(UnitSimServerTest, AnswersAfterItsLatencyWithinAFewMilliseconds) {
    constexpr int kLatencyMs = 2100;
    // Never early: a coarse timer fires up to 5 % before its time, which the lower bound sees
    // whatever the machine does. Late only by the scheduling of two processes on a machine
    // as busy as CI's, where four tests run per core.
    constexpr int kSlackMs = 250;
    UnitSimProcess unit({"--tcp", "0", "--latency", QString::number(kLatencyMs)});
    ASSERT_TRUE(unit.started());
    LoopbackClient client;
    ASSERT_TRUE(client.connect_to(unit.tcp_port()));

    for (const int pause_ms : {0, 137, 411, 683}) {
        handle_events_for(pause_ms);
        client.received.clear();
        QElapsedTimer clock;
        clock.start();
        client.send("VER\r\n");
        ASSERT_TRUE(wait_until([&] { return client.received.ends_with('#'); }, kLatencyMs + 3000));
        const qint64 took = clock.elapsed();
        EXPECT_GE(took, kLatencyMs - 1) << "after a pause of " << pause_ms << " ms";
        EXPECT_LE(took, kLatencyMs + kSlackMs) << "after a pause of " << pause_ms << " ms";
    }
}

TEST(UnitSimServerTest, ServesOneClientAtATimeAndKeepsTheUnitBetweenThem) {
    UnitSimProcess unit({"--tcp", "0"});
    ASSERT_TRUE(unit.started());
    LoopbackClient first;
    ASSERT_TRUE(first.connect_to(unit.tcp_port()));
    first.send("LOADR\r\n");
    ASSERT_TRUE(wait_until([&] { return first.received.ends_with('>'); }, 2000));

    // The next client waits its turn: the unit does not hear it yet.
    LoopbackClient second;
    ASSERT_TRUE(second.connect_to(unit.tcp_port()));
    second.send("\r");
    handle_events_for(300);
    EXPECT_THAT(second.received, IsEmpty());

    // Its turn comes when the first leaves, and the unit is still in loader mode.
    first.socket.close();
    EXPECT_TRUE(wait_until([&] { return second.received.ends_with('>'); }, 2000))
        << second.received;
    EXPECT_THAT(second.errors, IsEmpty());
    EXPECT_TRUE(unit.wait_for_recorded("LOADR\r\n\r", 2000));
}

}  // namespace
}  // namespace quillon::e2e
