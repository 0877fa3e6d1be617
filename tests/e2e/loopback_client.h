#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_client_socket.h"

namespace quillon::e2e {

// A QtClientSocket that notes its events and keeps what it reads, for tests that talk to a
// server on 127.0.0.1 without the engine.
class LoopbackClient {
  public:
    LoopbackClient();

    // Connects and waits a bounded time for the connected event.
    bool connect_to(int port);
    long send(std::string_view text);

    platform::qt::QtClientSocket socket;
    int connected_events = 0;
    std::vector<platform::SocketError> errors;
    std::string received;
};

}  // namespace quillon::e2e
