#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quillon::platform {

enum class SocketError { refused, host_not_found, timed_out, remote_closed, network, other };

// A non-blocking TCP client. Its events run only while the event loop is pumped.
class ClientSocket {
  public:
    using ConnectedHandler = std::function<void()>;
    using ErrorHandler = std::function<void(SocketError kind, int code)>;
    using ReadHandler = std::function<void()>;

    virtual ~ClientSocket() = default;

    // Starts a connection; its outcome arrives as a connected or an error event.
    virtual void connect_to(const std::string& host, int port) = 0;
    // Closes the connection (or the attempt) at once; no event follows.
    virtual void close() = 0;
    virtual bool is_connected() const = 0;

    // Hands bytes to the connection: answers how many were taken (possibly fewer than
    // offered), or -1 when it cannot take any now.
    virtual long send(std::span<const std::uint8_t> bytes) = 0;
    virtual std::size_t pending() const = 0;
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;

    virtual void on_connected(ConnectedHandler handler) = 0;
    virtual void on_error(ErrorHandler handler) = 0;
    virtual void on_read(ReadHandler handler) = 0;
};

}  // namespace quillon::platform
