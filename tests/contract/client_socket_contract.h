#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "tests/contract/run_until.h"

namespace quillon::contract {

// A TCP client and a peer on 127.0.0.1 that the test drives. The same tests run against the
// virtual socket and the real one.
class SocketRig {
  public:
    virtual ~SocketRig() = default;

    virtual platform::ClientSocket& socket() = 0;
    virtual platform::EventLoop& loop() = 0;
    virtual std::string host() = 0;
    // A port where the peer accepts, and one where nobody does.
    virtual int accepting_port() = 0;
    virtual int refusing_port() = 0;

    // The peer's side of the accepted connection; each answers false when there is none.
    virtual bool peer_sends(std::string_view bytes) = 0;
    virtual std::string peer_received() = 0;
    virtual bool peer_closes() = 0;
};

struct SocketRigKind {
    std::string name;
    std::function<std::unique_ptr<SocketRig>()> make;
};

inline void PrintTo(const SocketRigKind& kind, std::ostream* out) {
    *out << kind.name;
}

class ClientSocketContract : public ::testing::TestWithParam<SocketRigKind> {
  protected:
    void SetUp() override;

    platform::ClientSocket& socket() { return rig_->socket(); }
    platform::EventLoop& loop() { return rig_->loop(); }
    bool run_until(const std::function<bool()>& done, int limit_ms) {
        return contract::run_until(loop(), done, limit_ms);
    }
    // Connects to the accepting peer and waits for the connected event.
    bool connect();

    std::unique_ptr<SocketRig> rig_;
    int connected_events = 0;
    std::vector<platform::SocketError> errors;
    std::string received;
};

}  // namespace quillon::contract
