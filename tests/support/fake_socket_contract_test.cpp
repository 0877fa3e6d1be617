/*
 * Runs the shared client socket contract against the virtual socket. The rig sets up one peer that
 * accepts and one that refuses, then plays the peer's side by injecting bytes, reading what was
 * sent and dropping the connection.
 */
#include <memory>

#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "tests/contract/client_socket_contract.h"

namespace quillon::contract {
namespace {

// The virtual socket in virtual time, with a peer that only records and sends what it is told.
class FakeSocketRig : public SocketRig {
  public:
    FakeSocketRig() {
        // Virtual calls in a constructor reach this class's own versions; these return constants,
        // so they need no member set up first.
        socket_.add_peer(host(), accepting_port(), sim::FakeSocket::PeerKind::accepts);
        socket_.add_peer(host(), refusing_port(), sim::FakeSocket::PeerKind::refuses);
    }

    platform::ClientSocket& socket() override { return socket_; }
    platform::EventLoop& loop() override { return loop_; }
    std::string host() override { return "127.0.0.1"; }
    int accepting_port() override { return 5000; }
    int refusing_port() override { return 5001; }
    bool peer_sends(std::string_view bytes) override {
        // Without a connection there is no peer to act, and false tells the contract so.
        if (!socket_.is_connected()) {
            return false;
        }
        socket_.inject(bytes);
        return true;
    }
    std::string peer_received() override { return socket_.sent(); }
    bool peer_closes() override {
        if (!socket_.is_connected()) {
            return false;
        }
        socket_.drop();
        return true;
    }

  private:
    // Must come before the socket, which is built on it.
    sim::SimEventLoop loop_;
    sim::FakeSocket socket_{loop_};
};

INSTANTIATE_TEST_SUITE_P(VirtualSocket, ClientSocketContract,
                         ::testing::Values(SocketRigKind{
                             "the virtual socket",
                             [] { return std::make_unique<FakeSocketRig>(); }}));

}  // namespace
}  // namespace quillon::contract
