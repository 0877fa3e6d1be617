/*
 * Drives the command exchange over a real TCP connection to a simulated unit and checks both the
 * commands that reach it and the way a lost link is noticed. start_unit launches the simulator,
 * connects the socket and waits for the connected event, so it must come first in a test. The
 * socket's callbacks fill the counter and the error list that the tests then wait on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <optional>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/qt_exchange.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The engine talks to the simulated unit over TCP on 127.0.0.1.
class TcpExchangeTest : public ::testing::Test {
  protected:
    void start_unit(const QStringList& options) {
        // Port 0 lets the system choose a free port; tcp_port() tells which one it was.
        unit_.emplace(QStringList{"--tcp", "0"} + options);
        ASSERT_TRUE(unit_->started());
        ASSERT_NE(unit_->tcp_port(), 0) << unit_->first_line();
        auto& socket = world_.platform.socket();
        // Both callbacks are set before connect_to, so that no event of the connection can be
        // lost.
        socket.on_connected([this] { ++connected_events_; });
        socket.on_error([this](platform::SocketError kind, int) { errors_.push_back(kind); });
        socket.connect_to("127.0.0.1", unit_->tcp_port());
        ASSERT_TRUE(wait_until([this] { return connected_events_ > 0; }, 3000));
        ASSERT_TRUE(exchange_.ethernet_up());
    }

    // Must be declared before exchange_, which is a reference into it and is bound when the
    // fixture is built.
    QtExchange world_;
    link::CommandExchange& exchange_ = world_.exchange;
    std::optional<UnitSimProcess> unit_;
    int connected_events_ = 0;
    std::vector<platform::SocketError> errors_;
};

TEST_F(TcpExchangeTest, FindsThePromptAndReadsTheVersion) {
    // A fatal check inside start_unit leaves only that function; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(start_unit({}));

    exchange_.set_prompt_char('#');
    EXPECT_TRUE(exchange_.await_prompt("\r"));

    ASSERT_TRUE(exchange_.set_command_text("VER"));
    exchange_.set_prompt_min_pos(3);
    exchange_.SendCmd_WaitReply(2000);
    EXPECT_FALSE(exchange_.state().reply_failed);
    EXPECT_THAT(exchange_.reply_text(), HasSubstr("1.05"));

    // Over TCP every command goes out as the text, then CR LF after the pause.
    EXPECT_TRUE(unit_->wait_for_recorded("\r\r\nVER\r\n", 2000)) << unit_->recorded();
    EXPECT_THAT(world_.op.messages(), IsEmpty());
    EXPECT_THAT(errors_, IsEmpty());
}

// One way for the unit's end to go: the simulator's options, and the action that brings the ending
// about once the link is up.
struct RemoteEnd {
    const char* name;
    QStringList options;
    std::function<void(UnitSimProcess&, platform::ClientSocket&)> close_link;
};

class RemoteEndTest : public TcpExchangeTest, public ::testing::WithParamInterface<RemoteEnd> {};

// However the unit's end goes, the engine must learn that the link is gone.
TEST_P(RemoteEndTest, ReportsTheLinkAsClosedByTheRemote) {
    ASSERT_NO_FATAL_FAILURE(start_unit(GetParam().options));
    GetParam().close_link(*unit_, world_.platform.socket());

    EXPECT_TRUE(wait_until([this] { return !errors_.empty(); }, 3000));
    // Exactly one error is expected, so a second report of the same ending would fail here.
    EXPECT_THAT(errors_, ElementsAre(platform::SocketError::remote_closed));
    EXPECT_FALSE(exchange_.ethernet_up());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RemoteEndTest,
    ::testing::Values(RemoteEnd{"reset_by_the_unit",
                                {"--drop-after", "2"},
                                [](UnitSimProcess&, platform::ClientSocket& socket) {
                                    // Three bytes are sent against a --drop-after of 2, enough to
                                    // set off the drop.
                                    const std::uint8_t bytes[] = {'V', 'E', 'R'};
                                    socket.send(bytes);
                                }},
                      RemoteEnd{"unit_server_ends",
                                {},
                                [](UnitSimProcess& unit, platform::ClientSocket&) {
                                    // Ending the simulator's process closes its end of the
                                    // connection.
                                    unit.send_signal(SIGTERM);
                                }}),
    [](const ::testing::TestParamInfo<RemoteEnd>& row) { return row.param.name; });

}  // namespace
}  // namespace quillon::e2e
