#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/client_socket.h"
#include "sim/unit_model.h"
#include "sim/virtual/sim_event_loop.h"

namespace quillon::sim {

// A TCP client in virtual time, with peers declared by address and port.
class FakeSocket : public platform::ClientSocket {
  public:
    enum class PeerKind { accepts, refuses, never_answers };

    struct Peer {
        PeerKind kind = PeerKind::accepts;
        int connect_latency_ms = 5;
        int transit_ms = 1;  // each way
        std::unique_ptr<UnitModel> unit;
    };

    explicit FakeSocket(SimEventLoop& loop);
    ~FakeSocket() override;

    // Declares a peer at host:port; with `unit`, a unit model answers there.
    void add_peer(const std::string& host, int port, PeerKind kind,
                  const UnitOptions* unit = nullptr);
    UnitModel* unit(const std::string& host, int port);

    // The peer closes the connection (an error event follows in the next pump).
    void drop();
    // Bytes that arrive from the peer now.
    void inject(std::string_view bytes);
    // At most this many bytes are taken by one send(); 0 for no limit.
    void set_send_limit(std::size_t bytes) { send_limit_ = bytes; }
    // Every n-th send() answers -1 (the socket cannot take data now); 0 never.
    void set_busy_every(int n) { busy_every_ = n; }

    const std::string& sent() const { return sent_; }
    int connect_attempts() const { return connect_attempts_; }

    // platform::ClientSocket
    void connect_to(const std::string& host, int port) override;
    void close() override;
    bool is_connected() const override { return connected_; }
    long send(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override { return input_.size(); }
    std::size_t read(std::span<std::uint8_t> into) override;
    void on_connected(ConnectedHandler handler) override {
        connected_handler_ = std::move(handler);
    }
    void on_error(ErrorHandler handler) override { error_handler_ = std::move(handler); }
    void on_read(ReadHandler handler) override { read_handler_ = std::move(handler); }

  private:
    class Wire;

    void arrive(std::string_view bytes);
    void post_error(platform::SocketError kind, int code);
    Peer* peer();

    SimEventLoop& loop_;
    std::map<std::pair<std::string, int>, Peer> peers_;
    std::unique_ptr<Wire> wire_;
    std::pair<std::string, int> target_;
    bool connected_ = false;
    std::uint64_t session_ = 0;  // bumps at every connect and close; stale tasks see the change
    std::deque<std::uint8_t> input_;
    SimEventLoop::TaskId read_event_ = 0;
    std::size_t send_limit_ = 0;
    int busy_every_ = 0;
    int sends_ = 0;
    std::string sent_;
    int connect_attempts_ = 0;
    ConnectedHandler connected_handler_;
    ErrorHandler error_handler_;
    ReadHandler read_handler_;
};

}  // namespace quillon::sim
