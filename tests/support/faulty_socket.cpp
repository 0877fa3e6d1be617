/*
 * Puts one planned fault between the tool and a working socket. Connecting, sending and reading
 * first ask the shared SystemFault whether the call fails now; if not, the call goes on to the
 * wrapped socket. Failures that end a connection drop the wire beneath it.
 */
#include "tests/support/faulty_socket.h"

#include <cerrno>

namespace quillon::sim {

namespace {

// How a connection attempt that fails is reported, with the system's error number.
std::pair<platform::SocketError, int> connect_failure(Failure failure) {
    // A short write means nothing for a connection attempt, so it ends as a refusal, like a plain
    // error.
    switch (failure) {
        case Failure::again:
            return {platform::SocketError::timed_out, ETIMEDOUT};
        case Failure::io_error:
            return {platform::SocketError::network, EIO};
        case Failure::device_gone:
            return {platform::SocketError::network, ENETUNREACH};
        case Failure::error:
        case Failure::short_write:
            break;
    }
    return {platform::SocketError::refused, ECONNREFUSED};
}

constexpr int kConnectFailsAfterMs = 5;

}  // namespace

void FaultySocket::on_error(ErrorHandler handler) {
    // Kept here as well, because a failed attempt made up in connect_to() never passes through the
    // wrapped socket.
    error_handler_ = handler;
    socket_.on_error(std::move(handler));
}

void FaultySocket::connect_to(const std::string& host, int port) {
    const std::optional<Failure> failure = fault_.meet(PlatformCall::connect);
    if (!failure) {
        socket_.connect_to(host, port);
        return;
    }
    socket_.close();
    const std::pair<platform::SocketError, int> reported = connect_failure(*failure);
    const platform::SocketError kind = reported.first;
    const int code = reported.second;
    // The system answers a while later, and the answer is an event the tool's loop delivers.
    failed_connect_ = loop_.at_world(loop_.now_ms() + kConnectFailsAfterMs, [this, kind, code] {
        // The same member now holds the second task's id, so close() can cancel the failure at
        // either stage.
        failed_connect_ = loop_.post(loop_.now_ms(), [this, kind, code] {
            // Cleared before the handler runs, since the handler may connect again and set a new
            // id.
            failed_connect_ = 0;
            if (error_handler_) {
                error_handler_(kind, code);
            }
        });
    });
}

void FaultySocket::close() {
    // No event follows a close, not even that of an attempt that failed.
    if (failed_connect_ != 0) {
        loop_.cancel(failed_connect_);
        failed_connect_ = 0;
    }
    socket_.close();
}

long FaultySocket::send(std::span<const std::uint8_t> bytes) {
    const std::optional<Failure> failure = fault_.meet(PlatformCall::send);
    if (!failure) {
        return socket_.send(bytes);
    }
    switch (*failure) {
        case Failure::again:
            return -1;
        case Failure::short_write:
            // Half is rounded down, so 5 bytes send 2; a single byte would send none and is
            // refused instead.
            return bytes.size() > 1 ? socket_.send(bytes.first(bytes.size() / 2)) : -1;
        case Failure::error:
        case Failure::io_error:
        case Failure::device_gone:
            break;
    }
    wire_.drop();
    return -1;
}

std::size_t FaultySocket::read(std::span<std::uint8_t> into) {
    const std::optional<Failure> failure = fault_.meet(PlatformCall::read_socket);
    if (!failure) {
        return socket_.read(into);
    }
    // These two only mean nothing was read this time, so the connection stays.
    if (*failure != Failure::again && *failure != Failure::short_write) {
        wire_.drop();
    }
    return 0;
}

}  // namespace quillon::sim
