/*
 * Checks the promises of a ClientSocket against whichever rig the parameter builds, with the test
 * playing the peer through the rig. SetUp wires handlers that only record events into the
 * fixture's counters and buffers; the tests then act, let the loop run with run_until, and compare
 * the records. Nothing is recorded unless the loop handles events, so an expectation about
 * something that must not happen is preceded by a stretch of idle running.
 */
#include "tests/contract/client_socket_contract.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdint>

namespace quillon::contract {

using platform::SocketError;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The handlers are attached before a test can connect, so the records cover the first connection
// from its start.
void ClientSocketContract::SetUp() {
    rig_ = GetParam().make();
    socket().on_connected([this] { ++connected_events; });
    socket().on_error([this](SocketError kind, int) { errors.push_back(kind); });
    socket().on_read([this] {
        std::array<std::uint8_t, 256> buffer{};
        // Reads until the socket has nothing left, because one event may stand for more than the
        // 256 bytes a single read can take.
        while (const std::size_t got = socket().read(buffer)) {
            received.append(buffer.begin(), buffer.begin() + static_cast<long>(got));
        }
    });
}

// Compares with exactly 1, so it serves the first connection of a test; a later one has to be
// awaited by its own count.
bool ClientSocketContract::connect() {
    socket().connect_to(rig_->host(), rig_->accepting_port());
    return run_until([&] { return connected_events == 1; }, 3000) && socket().is_connected();
}

TEST_P(ClientSocketContract, CarriesBytesBothWaysOnceConnected) {
    EXPECT_EQ(socket().send(std::span<const std::uint8_t>()), -1);  // not connected yet
    ASSERT_TRUE(connect());

    const std::string command = "VER\r";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(command.data()), 4);
    EXPECT_EQ(socket().send(bytes), 4);
    EXPECT_TRUE(run_until([&] { return rig_->peer_received() == command; }, 2000));
    ASSERT_TRUE(rig_->peer_sends("1.05\r\n#"));
    EXPECT_TRUE(run_until([&] { return received == "1.05\r\n#"; }, 2000));
    EXPECT_THAT(errors, IsEmpty());
}

TEST_P(ClientSocketContract, APortWhereNobodyListensRefuses) {
    socket().connect_to(rig_->host(), rig_->refusing_port());

    EXPECT_TRUE(run_until([&] { return !errors.empty(); }, 3000));
    EXPECT_THAT(errors, ElementsAre(SocketError::refused));
    EXPECT_EQ(connected_events, 0);
    EXPECT_FALSE(socket().is_connected());
}

TEST_P(ClientSocketContract, APeerThatClosesIsReportedOnce) {
    ASSERT_TRUE(connect());

    ASSERT_TRUE(rig_->peer_closes());

    EXPECT_TRUE(run_until([&] { return !errors.empty(); }, 2000));
    // The condition is never true, so this just runs the loop for 100 ms and gives a second,
    // unwanted report time to arrive.
    run_until([] { return false; }, 100);
    EXPECT_THAT(errors, ElementsAre(SocketError::remote_closed));
    EXPECT_FALSE(socket().is_connected());
}

// The engine closes and reconnects at will: nothing of an earlier connection or attempt may
// reach its handlers afterwards.
TEST_P(ClientSocketContract, NoEventFollowsAClose) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(rig_->peer_sends("#"));
    // No event has been handled since the peer sent its "#", so the byte is still undelivered when
    // the socket closes, and it must stay so.
    socket().close();
    EXPECT_FALSE(socket().is_connected());
    // Names under .invalid never resolve, so this attempt could end only in an error. Closing at
    // once has to silence that too.
    socket().connect_to("no-such-host.invalid", rig_->accepting_port());
    socket().close();

    run_until([] { return false; }, 300);

    EXPECT_THAT(errors, IsEmpty());
    EXPECT_THAT(received, IsEmpty());
    EXPECT_EQ(connected_events, 1);
}

TEST_P(ClientSocketContract, AnErrorHandlerMayReconnectAtOnce) {
    ASSERT_TRUE(connect());
    // Records the error as the SetUp handler does, then reconnects from inside the callback. The
    // single entry expected below holds only if this handler takes the place of the earlier one.
    socket().on_error([this](SocketError kind, int) {
        errors.push_back(kind);
        socket().connect_to(rig_->host(), rig_->accepting_port());
    });

    ASSERT_TRUE(rig_->peer_closes());

    // One connected event comes from connect() and the second from the handler's reconnect.
    EXPECT_TRUE(run_until([&] { return connected_events == 2; }, 3000));
    EXPECT_THAT(errors, ElementsAre(SocketError::remote_closed));
    EXPECT_TRUE(socket().is_connected());
}

}  // namespace quillon::contract
