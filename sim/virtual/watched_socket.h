#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/client_socket.h"
#include "sim/virtual/fake_socket.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/unit_watcher.h"
#include "sim/virtual/watched_unit.h"

namespace quillon::sim {

// The fake socket with a unit at whatever address the tool connects to, whose traffic a
// watcher sees both ways: what the unit took in when it got there, what reached the socket
// when it arrived. The fake socket keeps the connection, its events and its buffer.
class WatchedSocket : public platform::ClientSocket {
  public:
    WatchedSocket(SimEventLoop& loop, FakeSocket& socket, const UnitOptions& unit,
                  UnitWatcher& watcher);
    ~WatchedSocket() override;
    WatchedSocket(const WatchedSocket&) = delete;
    WatchedSocket& operator=(const WatchedSocket&) = delete;

    const UnitModel& unit() const { return unit_.model(); }

    // platform::ClientSocket
    void connect_to(const std::string& host, int port) override;
    void close() override;
    bool is_connected() const override { return socket_.is_connected(); }
    long send(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override { return socket_.pending(); }
    std::size_t read(std::span<std::uint8_t> into) override { return socket_.read(into); }
    void on_connected(ConnectedHandler handler) override {
        connected_handler_ = std::move(handler);
    }
    void on_error(ErrorHandler handler) override { socket_.on_error(std::move(handler)); }
    void on_read(ReadHandler handler) override { socket_.on_read(std::move(handler)); }

  private:
    // The unit's end of the connection.
    class Wire : public UnitHost {
      public:
        explicit Wire(WatchedSocket& socket) : socket_(socket) {}
        void send_to_tool(std::string_view bytes) override;
        void set_cts(bool) override {}
        void drop_link() override;
        void after_ms(int ms, std::function<void()> action) override;

      private:
        WatchedSocket& socket_;
    };

    SimEventLoop& loop_;
    FakeSocket& socket_;
    UnitWatcher& watcher_;
    Wire wire_;
    WatchedUnit unit_;
    const int transit_ms_;       // each way, as the fake socket's peers take
    std::uint64_t session_ = 0;  // bumps at every connect and close; stale bytes see the change
    ConnectedHandler connected_handler_;
};

}  // namespace quillon::sim
