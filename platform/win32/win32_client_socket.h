#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/client_socket.h"
#include "platform/win32/win32_event_loop.h"

namespace quillon::platform::win32 {

// A non-blocking TCP client on Winsock. The socket's events (WSAEventSelect) wake the event
// loop; the connected, data and error handlers run when it is pumped, never inside
// connect_to() or send(), so that a handler may close and reconnect the socket.
class Win32ClientSocket : public ClientSocket, private EventSource {
  public:
    // More than this waiting to be sent and the socket takes nothing more for now.
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    explicit Win32ClientSocket(Win32EventLoop& loop);
    ~Win32ClientSocket() override;
    Win32ClientSocket(const Win32ClientSocket&) = delete;
    Win32ClientSocket& operator=(const Win32ClientSocket&) = delete;

    void connect_to(const std::string& host, int port) override;
    void close() override;
    bool is_connected() const override { return state_ == State::connected; }

    long send(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override { return input_.size(); }
    std::size_t read(std::span<std::uint8_t> into) override;

    void on_connected(ConnectedHandler handler) override { connected_handler_ = handler; }
    void on_error(ErrorHandler handler) override { error_handler_ = handler; }
    void on_read(ReadHandler handler) override { read_handler_ = handler; }

  private:
    enum class State { closed, connecting, connected };
    struct Failure {
        SocketError kind;
        int code;
    };

    void add_wait_handles(std::vector<HANDLE>& handles) const override;
    void dispatch() override;

    // Ends the connection and reports `failure` at the next pump.
    void fail(Failure failure);
    void drop_socket();
    void receive_all();
    void send_queued();

    Win32EventLoop& loop_;
    bool winsock_started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    WSAEVENT events_ = WSA_INVALID_EVENT;
    State state_ = State::closed;
    // Bumps whenever the connection is dropped: a dispatch stops when a handler has closed or
    // reconnected the socket.
    std::uint64_t attempt_ = 0;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    std::optional<Failure> failure_;  // waits for the next pump
    ConnectedHandler connected_handler_;
    ErrorHandler error_handler_;
    ReadHandler read_handler_;
};

}  // namespace quillon::platform::win32
