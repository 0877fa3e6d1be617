#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/client_socket.h"

class QTcpSocket;

namespace quillon::platform::qt {

// A TCP client on QTcpSocket. Its connected and error events are queued, so that a handler
// may close and reconnect the socket without pulling it from under Qt's own handling.
class QtClientSocket : public ClientSocket {
  public:
    // More than this waiting in the write buffer and the socket takes nothing more for now.
    static constexpr std::int64_t kMaxQueuedBytes = 1 << 20;

    QtClientSocket();
    ~QtClientSocket() override;
    QtClientSocket(const QtClientSocket&) = delete;
    QtClientSocket& operator=(const QtClientSocket&) = delete;

    void connect_to(const std::string& host, int port) override;
    void close() override;
    bool is_connected() const override;

    long send(std::span<const std::uint8_t> bytes) override;
    std::size_t pending() const override;
    std::size_t read(std::span<std::uint8_t> into) override;

    void on_connected(ConnectedHandler handler) override;
    void on_error(ErrorHandler handler) override;
    void on_read(ReadHandler handler) override;

  private:
    void queue_connected();
    void queue_error(int qt_error);

    std::unique_ptr<QTcpSocket> socket_;
    // Bumps at every connect and close; an event queued for an earlier attempt is dropped.
    std::uint64_t attempt_ = 0;
    ConnectedHandler connected_handler_;
    ErrorHandler error_handler_;
    ReadHandler read_handler_;
};

}  // namespace quillon::platform::qt
