#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ethernet_connection.h"
#include "tests/link/ethernet_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::link {
namespace {

using sim::FakeSocket;

// The commands here run as a script runs them: with the keep-alive suspended.
class EthernetReconnectionTest : public EthernetFixture {
  protected:
    EthernetReconnectionTest() { ethernet.set_keep_alive(false); }

    // Connected to a unit that answers, as after "Connect" from the menu.
    void connect_to_unit() {
        add_unit(FakeSocket::PeerKind::accepts, &loader);
        ASSERT_TRUE(connect_from_menu());
        ASSERT_TRUE(messages().empty());
    }
    // Connected to a peer that accepts and never says a word.
    void connect_to_mute_peer() {
        add_unit(FakeSocket::PeerKind::accepts);
        ASSERT_TRUE(connect_from_menu());
        ASSERT_TRUE(messages().empty());
    }
    void drop_at(std::int64_t time) {
        platform.loop().at_world(time, [this] { socket().drop(); });
    }
    // A "_QC VER" as the script runs it.
    void query_version() {
        ASSERT_TRUE(exchange.set_command_text("VER"));
        exchange.set_prompt_min_pos(3);
        exchange.SendCmd_WaitReply(2000);
    }
    void expect_disconnected_view() {
        EXPECT_FALSE(socket().is_connected());
        EXPECT_TRUE(window.view().EnetConnect1.enabled);
        EXPECT_TRUE(window.view().ConfigMenu.enabled);
        EXPECT_FALSE(window.view().EthernetCheckBox.checked);
        EXPECT_TRUE(connection_window.controls_enabled());
        EXPECT_EQ(window.buttons_enabled, false);
        EXPECT_NE(window.last_status(), kStatusConnected);
        EXPECT_FALSE(ethernet.state().connect_pending);
        EXPECT_FALSE(ethernet.state().in_socket_error);
        EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    }
};

// The unit resets the link as soon as "VER" has come, before its line end.
TEST_F(EthernetReconnectionTest, ALinkLostDuringAQueryIsRegainedOnceAndNoCommandIsLeftUnended) {
    loader.drop_on = "VER";
    connect_to_unit();
    const std::size_t before = socket().sent().size();
    query_version();
    EXPECT_TRUE(exchange.state().reply_failed);  // the wait itself saw the link go

    platform.loop().run_for(3000);  // the error event and the reconnection

    EXPECT_TRUE(socket().is_connected());
    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_EQ(window.last_status(), kStatusConnected);
    EXPECT_TRUE(window.view().EthernetCheckBox.checked);
    EXPECT_EQ(window.buttons_enabled, true);

    query_version();
    EXPECT_FALSE(exchange.state().reply_failed);
    EXPECT_EQ(exchange.reply_text(), "VER\r\n1.05\r\n");  // the unit echoes
    // The new link gets its prompt check (a CR and, 200 ms later, CR LF) and a CR: never the
    // cut command without its line end, which the unit would read as the start of the next.
    EXPECT_EQ(socket().sent().substr(before),
              "VER"
              "\r\r\n"
              "\r"
              "VER\r\n");
    const std::vector<std::string> lines{"", "", "", "", "", "VER"};
    EXPECT_EQ(socket().unit(kHost, kPort)->lines(), lines);
}

// The error event can come before the socket shows the link as closed, inside the query's
// wait: the reconnection and its prompt check then run there, nested.
TEST_F(EthernetReconnectionTest, AQueryWhoseLinkIsRebuiltDuringItsWaitEndsFailed) {
    loader.cr_answer = "Ready";
    connect_to_unit();
    // Due while the query sleeps between its text and its line end, so handled by the wait.
    platform.loop().post(now() + 100, [this] {
        ethernet.socket_failed(platform::SocketError::remote_closed, 10054);
    });
    query_version();

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_TRUE(socket().is_connected());
    EXPECT_TRUE(messages().empty());
    // Not the answer to the new link's prompt check, "Ready": the query was never answered.
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_EQ(exchange.reply_text(), "");
}

// A unit that resets the link at every query: one reconnection, then the link is given up
// and the script stopped, until Connect from the menu allows one reconnection again.
TEST_F(EthernetReconnectionTest, EveryCommandDroppingTheLinkIsReconnectedOnceThenGivenUp) {
    loader.drop_on = "VER";
    loader.drop_times = 100;
    connect_to_unit();
    for (int query = 0; query < 3; ++query) {
        query_version();
        platform.loop().run_for(3000);
    }

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kConnectionLost});
    EXPECT_EQ(cancel_flag.reason(), CancelReason::ethernet_lost);
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_TRUE(ethernet.state().enet_disconnect_requested);
    expect_disconnected_view();

    cancel_flag.clear();
    ASSERT_TRUE(connect_from_menu());
    for (int query = 0; query < 2; ++query) {
        query_version();
        platform.loop().run_for(3000);
    }
    EXPECT_EQ(socket().connect_attempts(), 4);
    EXPECT_EQ(messages(), (std::vector<std::string>{kConnectionLost, kConnectionLost}));
    EXPECT_TRUE(cancel_flag);
}

// The reconnection after a loss was the one: a command time-out shows its message instead
// of making the link again.
TEST_F(EthernetReconnectionTest, ACommandTimeoutAfterTheReconnectionShowsTheMessage) {
    connect_to_mute_peer();
    drop_at(now() + 100);
    platform.loop().run_for(2000);
    ASSERT_EQ(socket().connect_attempts(), 2);
    ASSERT_TRUE(socket().is_connected());

    ASSERT_TRUE(exchange.set_command_text("VER"));
    exchange.SendCmd_WaitReply(1000000);

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kCommandTimeout});
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(exchange.state().reply_failed);
}

TEST_F(EthernetReconnectionTest, FirstCommandTimeoutReconnectsSilentlyAndTheSecondShowsTheMessage) {
    connect_to_mute_peer();
    ASSERT_TRUE(exchange.set_command_text("VER"));
    const std::size_t before = socket().sent().size();

    exchange.SendCmd_WaitReply(1000000);
    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_TRUE(socket().is_connected());
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(cancel_flag);
    EXPECT_TRUE(exchange.state().TryEnetAgainFlag);  // stays set until an upload ends
    EXPECT_TRUE(exchange.state().reply_failed);      // the new link answered nothing to it
    // The command, the new link's prompt checks with both prompt characters, and a CR.
    EXPECT_EQ(socket().sent().substr(before),
              "VER\r\n"
              "\r\r\n"
              "\r\r\n"
              "\r");

    exchange.SendCmd_WaitReply(1000000);
    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kCommandTimeout});
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(exchange.state().reply_failed);
}

TEST_F(EthernetReconnectionTest, ALinkLostWhileTheTimeoutReconnectionChecksThePromptIsGivenUp) {
    connect_to_mute_peer();
    ASSERT_TRUE(exchange.set_command_text("VER"));
    // The command time-out comes at +15000, the new link is up 200 ms + 5 ms later and its
    // prompt check is running at +15300.
    drop_at(now() + 15300);
    exchange.SendCmd_WaitReply(1000000);

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kConnectionLost});
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(exchange.state().reply_failed);
    expect_disconnected_view();
}

TEST_F(EthernetReconnectionTest, ALinkLostAgainDuringItsReconnectionEndsInTheErrorHandling) {
    connect_to_mute_peer();
    // The first loss at +100; the reconnection is up at +305 and checking its prompt at +400.
    drop_at(now() + 100);
    drop_at(now() + 400);
    platform.loop().run_for(6000);

    // The nested error starts no second reconnection: the one was spent, and a loss after
    // it gives up and stops the script.
    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kConnectionLost});
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(ethernet.state().enet_disconnect_requested);
    expect_disconnected_view();
}

struct FailedReconnectionCase {
    const char* name;
    FakeSocket::PeerKind on_reconnection;
    std::vector<std::string> messages;
};

class EthernetFailedTimeoutReconnectionTest
    : public EthernetReconnectionTest,
      public ::testing::WithParamInterface<FailedReconnectionCase> {};

TEST_P(EthernetFailedTimeoutReconnectionTest, FailsTheCommandInsteadOfEndingItAsAnswered) {
    connect_to_mute_peer();
    add_unit(GetParam().on_reconnection);
    ASSERT_TRUE(exchange.set_command_text("VER"));
    exchange.SendCmd_WaitReply(1000000);

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), GetParam().messages);
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_TRUE(cancel_flag);
    expect_disconnected_view();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, EthernetFailedTimeoutReconnectionTest,
    ::testing::Values(
        FailedReconnectionCase{"Refused", FakeSocket::PeerKind::refuses, {kCannotConnectOrLost}},
        FailedReconnectionCase{
            "NeverAnswers", FakeSocket::PeerKind::never_answers, {kCannotConnect}}),
    sim::CaseName());

TEST_F(EthernetReconnectionTest, ALostLinkThatCannotBeRegainedTellsTheOperatorItWasLost) {
    connect_to_unit();
    add_unit(FakeSocket::PeerKind::refuses);
    drop_at(now() + 100);
    platform.loop().run_for(1000);

    EXPECT_EQ(socket().connect_attempts(), 2);
    EXPECT_EQ(messages(), std::vector<std::string>{kConnectionLost});
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_FALSE(cancel_flag);
    expect_disconnected_view();
}

// --- The operator's Disconnect ------------------------------------------------------------

TEST_F(EthernetReconnectionTest, DisconnectWithNothingOpenDoesNothing) {
    ethernet.disconnect_by_operator();
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_EQ(window.disabled, 0);
    EXPECT_EQ(window.progress_hides, 0);
    EXPECT_FALSE(ethernet.state().enet_disconnect_requested);
}

TEST_F(EthernetReconnectionTest, DisconnectClosesTheLinkUntilConnectFromTheMenu) {
    connect_to_unit();
    exchange.expect_reply();
    ethernet.disconnect_by_operator();

    EXPECT_EQ(window.last_status(), kStatusClosed);
    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_FALSE(exchange.CommandTimer().enabled());
    EXPECT_EQ(window.progress_hides, 1);
    EXPECT_TRUE(ethernet.state().enet_disconnect_requested);
    expect_disconnected_view();

    // A script's prompt check may not bring the link back behind the operator's back, and
    // the attempt it starts must not keep the window locked.
    EXPECT_FALSE(exchange.await_prompt("\r"));
    platform.loop().run_for(1000);
    EXPECT_FALSE(socket().is_connected());
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_TRUE(connection_window.controls_enabled());
    EXPECT_TRUE(messages().empty());

    EXPECT_TRUE(connect_from_menu());
    EXPECT_FALSE(ethernet.state().enet_disconnect_requested);
}

TEST_F(EthernetReconnectionTest, ASocketErrorAfterTheOperatorsDisconnectGivesUpAtOnce) {
    connect_to_unit();
    ethernet.disconnect_by_operator();
    const int attempts = socket().connect_attempts();
    ethernet.socket_failed(platform::SocketError::network, 10050);

    EXPECT_EQ(socket().connect_attempts(), attempts);
    EXPECT_EQ(messages(), std::vector<std::string>{kCannotConnectOrLost});
    EXPECT_TRUE(cancel_flag);
    EXPECT_TRUE(exchange.state().reply_failed);
}

}  // namespace
}  // namespace quillon::link
