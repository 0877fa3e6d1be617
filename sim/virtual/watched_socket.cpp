/*
 * Carries bytes between the tool and the simulated unit over a fake socket, delayed by the transit
 * time each way. What send() takes reaches the unit as a world task; answers return through Wire,
 * pass the watcher and enter the fake socket. Both tasks drop their bytes if the session number
 * has changed since departure.
 */
#include "sim/virtual/watched_socket.h"

namespace quillon::sim {

WatchedSocket::WatchedSocket(SimEventLoop& loop, FakeSocket& socket, const UnitOptions& unit,
                             UnitWatcher& watcher)
    : loop_(loop),
      socket_(socket),
      watcher_(watcher),
      wire_(*this),
      unit_(unit, wire_, loop, watcher),
      transit_ms_(FakeSocket::Peer{}.transit_ms) {
    socket_.on_connected([this] {
        // The unit learns of the link before the tool's handler can send on it.
        unit_.link_opened();
        if (connected_handler_) {
            connected_handler_();
        }
    });
}

WatchedSocket::~WatchedSocket() {
    // The handler captures this, and the fake socket is only borrowed.
    socket_.on_connected({});
}

void WatchedSocket::connect_to(const std::string& host, int port) {
    ++session_;
    // The unit answers at any address: a rehearsal has no network to look names up in.
    socket_.add_peer(host, port, FakeSocket::PeerKind::accepts);
    socket_.connect_to(host, port);
}

void WatchedSocket::close() {
    ++session_;
    socket_.close();
}

long WatchedSocket::send(std::span<const std::uint8_t> bytes) {
    const long taken = socket_.send(bytes);
    if (taken > 0) {
        // Only the part the socket took travels, as a copy because the caller's buffer may be gone
        // on arrival.
        loop_.at_world(
            loop_.now_ms() + transit_ms_,
            [this, session = session_, piece = std::string(bytes.begin(), bytes.begin() + taken)] {
                if (session_ == session && socket_.is_connected()) {
                    unit_.receive(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                            piece.size()));
                }
            });
    }
    return taken;
}

void WatchedSocket::Wire::send_to_tool(std::string_view bytes) {
    WatchedSocket& socket = socket_;
    socket.loop_.at_world(
        socket.loop_.now_ms() + socket.transit_ms_,
        [&socket, session = socket.session_, text = std::string(bytes)] {
            if (socket.session_ == session && socket.socket_.is_connected()) {
                socket.watcher_.tool_received(
                    socket.loop_.now_ms(),
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
                socket.socket_.inject(text);
            }
        });
}

void WatchedSocket::Wire::drop_link() {
    // Bumped first, so bytes in flight both ways are already stale when the fake socket drops.
    ++socket_.session_;
    socket_.socket_.drop();
}

// Unlike bytes, the action has no session check and runs even after the link has closed.
void WatchedSocket::Wire::after_ms(int ms, std::function<void()> action) {
    socket_.loop_.at_world(socket_.loop_.now_ms() + ms, std::move(action));
}

}  // namespace quillon::sim
