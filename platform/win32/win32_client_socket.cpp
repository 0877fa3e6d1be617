/*
 * Runs one non-blocking IPv4 TCP connection through Winsock, driven by the event loop.
 * connect_to() starts an attempt; dispatch() turns the network events recorded for the socket into
 * handler calls and moves bytes between it and the input_ and output_ queues. Connection failures
 * go through fail(), which drops the socket and leaves failure_ for the next dispatch(), so the
 * error handler never runs inside connect_to() or send(). attempt_ changes whenever the socket is
 * dropped, which tells dispatch() that a handler has closed or reconnected it.
 */
#include "platform/win32/win32_client_socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

namespace quillon::platform::win32 {

namespace {

// Failed name lookups in connect_to() do not pass through here: it reports them as host_not_found
// whatever their code.
SocketError to_socket_error(int code) {
    switch (code) {
        case WSAECONNREFUSED:
            return SocketError::refused;
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
        case WSATRY_AGAIN:
            return SocketError::host_not_found;
        case WSAETIMEDOUT:
            return SocketError::timed_out;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAEDISCON:
            return SocketError::remote_closed;
        case WSAENETDOWN:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAENETRESET:
            return SocketError::network;
        default:
            return SocketError::other;
    }
}

}  // namespace

Win32ClientSocket::Win32ClientSocket(Win32EventLoop& loop) : loop_(loop) {
    WSADATA data{};
    winsock_started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    events_ = WSACreateEvent();
    loop_.add_source(*this);
}

Win32ClientSocket::~Win32ClientSocket() {
    // Closing resets events_, so it must come before the event handle is closed; the loop lets go
    // of this source before that too.
    close();
    loop_.remove_source(*this);
    WSACloseEvent(events_);
    if (winsock_started_) {
        WSACleanup();
    }
}

void Win32ClientSocket::connect_to(const std::string& host, int port) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the unit is reached over IPv4 only
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        error != 0 || found == nullptr) {
        fail({SocketError::host_not_found, error != 0 ? error : WSAHOST_NOT_FOUND});
        return;
    }
    sockaddr_in address{};
    // Only the first address found is tried, and it is copied out because freeaddrinfo() releases
    // the list.
    std::memcpy(&address, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof address));
    freeaddrinfo(found);

    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        fail({to_socket_error(error), error});
        return;
    }
    // Also makes the socket non-blocking.
    WSAEventSelect(socket_, events_, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
    state_ = State::connecting;
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = WSAGetLastError();
        // WSAEWOULDBLOCK is the normal answer of a non-blocking connect; the outcome arrives later
        // as FD_CONNECT.
        if (error != WSAEWOULDBLOCK) {
            fail({to_socket_error(error), error});
        }
    }
}

void Win32ClientSocket::close() {
    drop_socket();
    failure_.reset();  // no event follows a close
}

void Win32ClientSocket::drop_socket() {
    ++attempt_;
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);  // also ends the event selection
        socket_ = INVALID_SOCKET;
    }
    // The event is manual-reset, so a signal left by the old socket would otherwise wake the loop
    // for the next one.
    WSAResetEvent(events_);
    state_ = State::closed;
    input_.clear();
    output_.clear();
}

void Win32ClientSocket::fail(Failure failure) {
    drop_socket();
    failure_ = failure;
    // With the socket gone add_wait_handles() offers no handle, so the loop has to be woken to
    // report the failure.
    Win32EventLoop::wake();
}

long Win32ClientSocket::send(std::span<const std::uint8_t> bytes) {
    // The limit is checked against what is already queued, before the new bytes are added.
    if (!is_connected() || output_.size() > kMaxQueuedBytes) {
        return -1;
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    // The caller may sleep next without handling events; the bytes leave now.
    send_queued();
    return static_cast<long>(bytes.size());
}

void Win32ClientSocket::send_queued() {
    while (is_connected() && !output_.empty()) {
        // At most 65536 bytes go per call, so 100000 queued bytes take at least two; only what the
        // system accepted is erased.
        const int chunk = static_cast<int>(std::min<std::size_t>(output_.size(), 1 << 16));
        const int sent = ::send(socket_, reinterpret_cast<const char*>(output_.data()), chunk, 0);
        if (sent == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {
                fail({to_socket_error(error), error});
            }
            return;  // the rest goes when the system reports room (FD_WRITE)
        }
        output_.erase(output_.begin(), output_.begin() + sent);
    }
}

void Win32ClientSocket::receive_all() {
    char block[4096];
    while (socket_ != INVALID_SOCKET) {
        const int got = ::recv(socket_, block, sizeof block, 0);
        if (got <= 0) {
            return;  // nothing more now, or the end, which FD_CLOSE reports
        }
        input_.insert(input_.end(), block, block + got);
    }
}

std::size_t Win32ClientSocket::read(std::span<std::uint8_t> into) {
    // Never waits: asking for 100 bytes with 30 queued gives 30, and an empty queue gives 0.
    const std::size_t count = std::min(into.size(), input_.size());
    std::copy_n(input_.begin(), count, into.begin());
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void Win32ClientSocket::add_wait_handles(std::vector<HANDLE>& handles) const {
    if (socket_ != INVALID_SOCKET) {
        handles.push_back(events_);
    }
}

void Win32ClientSocket::dispatch() {
    if (failure_) {
        const Failure failure = *failure_;
        // Cleared before the handler runs, because the handler may call connect_to() and that may
        // store a new failure.
        failure_.reset();
        if (error_handler_) {
            error_handler_(failure.kind, failure.code);
        }
        return;
    }
    if (socket_ == INVALID_SOCKET) {
        return;
    }
    WSANETWORKEVENTS happened{};
    // This call also clears the event and the socket's recorded events, so what it returns has to
    // be handled in this pass.
    if (WSAEnumNetworkEvents(socket_, events_, &happened) != 0) {
        return;
    }
    const std::uint64_t attempt = attempt_;  // a handler that closes or reconnects ends this
    if ((happened.lNetworkEvents & FD_CONNECT) != 0) {
        if (const int error = happened.iErrorCode[FD_CONNECT_BIT]; error != 0) {
            fail({to_socket_error(error), error});
            return;
        }
        state_ = State::connected;
        // Sends what is queued before the connected handler can add more.
        send_queued();
        if (connected_handler_) {
            connected_handler_();
        }
        if (attempt != attempt_ || failure_) {
            return;
        }
    }
    if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) {
        // FD_CLOSE can come with data still unread, so the rest is taken in and offered to the
        // read handler before the close is reported. What that handler leaves in input_ is lost
        // when fail() clears the queue.
        receive_all();
        if (!input_.empty() && read_handler_) {
            read_handler_();
        }
        if (attempt != attempt_ || failure_) {
            return;
        }
    }
    if ((happened.lNetworkEvents & FD_WRITE) != 0) {
        send_queued();
    }
    // A send that failed just above has changed attempt_ and stored its own error, which this must
    // not overwrite.
    if ((happened.lNetworkEvents & FD_CLOSE) != 0 && attempt == attempt_) {
        const int error = happened.iErrorCode[FD_CLOSE_BIT];
        // An orderly close carries code 0 and is reported as WSAECONNRESET, so the error handler
        // still gets a non-zero code.
        fail({SocketError::remote_closed, error != 0 ? error : WSAECONNRESET});
    }
}

}  // namespace quillon::platform::win32
