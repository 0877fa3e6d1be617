/*
 * Wires a client socket's callbacks to counters and buffers at construction, so that a test
 * connects, sends and then waits on plain fields.
 */
#include "tests/e2e/loopback_client.h"

#include <array>
#include <cstdint>

#include "tests/e2e/event_wait.h"

namespace quillon::e2e {

LoopbackClient::LoopbackClient() {
    socket.on_connected([this] { ++connected_events; });
    socket.on_error([this](platform::SocketError kind, int) { errors.push_back(kind); });
    socket.on_read([this] {
        std::array<std::uint8_t, 1024> block{};
        while (const std::size_t count = socket.read(block)) {
            received.append(block.begin(), block.begin() + static_cast<long>(count));
        }
    });
}

bool LoopbackClient::connect_to(int port) {
    // An earlier connection on the same socket has already raised the count, so a rise above this
    // value marks the new one.
    const int before = connected_events;
    socket.connect_to("127.0.0.1", port);
    return wait_until([&] { return connected_events > before || !errors.empty(); }, 3000) &&
           socket.is_connected();
}

long LoopbackClient::send(std::string_view text) {
    return socket.send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace quillon::e2e
