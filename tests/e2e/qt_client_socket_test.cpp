/*
 * Checks the Qt client socket over loopback TCP, with either a QTcpServer or a simulated unit at
 * the other end. The client helper collects connections, errors and received data, which the tests
 * compare with what they expect. Results arrive as events, so the tests handle events before they
 * judge.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "tests/e2e/event_wait.h"
#include "tests/e2e/loopback_client.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(QtClientSocketTest, ConnectingToAClosedPortReportsRefused) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The number is noted while the probe still listens; after the close nobody answers there, so
    // the connection is refused.
    const int closed_port = probe.serverPort();
    probe.close();

    LoopbackClient client;
    EXPECT_FALSE(client.connect_to(closed_port));
    EXPECT_THAT(client.errors, ElementsAre(platform::SocketError::refused));
    EXPECT_EQ(client.connected_events, 0);
}

TEST(QtClientSocketTest, TakesNothingBeforeItIsConnected) {
    LoopbackClient client;
    EXPECT_EQ(client.send("VER"), -1);
}

TEST(QtClientSocketTest, CloseEndsTheConnectionWithoutAnyEvent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    LoopbackClient client;
    ASSERT_TRUE(client.connect_to(server.serverPort()));
    // The client can be connected before the server has handled its own event, and until then
    // nextPendingConnection returns null.
    ASSERT_TRUE(wait_until([&] { return server.hasPendingConnections(); }, 2000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    peer->write("#");  // readable data waits when the client closes

    client.socket.close();
    // Gives a late error or late data the time to show up.
    handle_events_for(300);

    EXPECT_FALSE(client.socket.is_connected());
    EXPECT_THAT(client.errors, IsEmpty());
    EXPECT_THAT(client.received, IsEmpty());
}

// The engine reconnects from inside its error handler (one retry after a lost link).
TEST(QtClientSocketTest, ErrorHandlerMayReconnectAtOnce) {
    UnitSimProcess unit({"--tcp", "0", "--drop-after", "2"});
    ASSERT_TRUE(unit.started());
    LoopbackClient client;
    client.socket.on_error([&](platform::SocketError kind, int) {
        client.errors.push_back(kind);
        client.socket.connect_to("127.0.0.1", unit.tcp_port());
    });
    ASSERT_TRUE(client.connect_to(unit.tcp_port()));

    client.send("VER");

    // Two connections: the first one and the one made inside the error handler.
    EXPECT_TRUE(wait_until([&] { return client.connected_events == 2; }, 3000));
    EXPECT_THAT(client.errors, ElementsAre(platform::SocketError::remote_closed));
    EXPECT_TRUE(client.socket.is_connected());
}

}  // namespace
}  // namespace quillon::e2e
