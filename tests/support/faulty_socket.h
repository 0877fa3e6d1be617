#pragma once

#include <string>

#include "platform/client_socket.h"
#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "tests/support/system_fault.h"

namespace quillon::sim {

// A TCP client whose system calls fail as `fault` says, around the working one of the
// virtual world. A failure that ends the connection (an error on a send or a read) closes it
// from the peer's side, as the system reports a connection reset.
class FaultySocket : public platform::ClientSocket {
  public:
    FaultySocket(SimEventLoop& loop, platform::ClientSocket& socket, FakeSocket& wire,
                 SystemFault& fault)
        : loop_(loop), socket_(socket), wire_(wire), fault_(fault) {}

    void connect_to(const std::string& host, int port) override;
    void close() override;
    bool is_connected() const override { return socket_.is_connected(); }
    long send(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override { return socket_.pending(); }
    std::size_t read(std::span<std::uint8_t> into) override;
    void on_connected(ConnectedHandler handler) override {
        socket_.on_connected(std::move(handler));
    }
    void on_error(ErrorHandler handler) override;
    void on_read(ReadHandler handler) override { socket_.on_read(std::move(handler)); }

  private:
    SimEventLoop& loop_;
    platform::ClientSocket& socket_;
    FakeSocket& wire_;
    SystemFault& fault_;
    ErrorHandler error_handler_;
    SimEventLoop::TaskId failed_connect_ = 0;
};

}  // namespace quillon::sim
