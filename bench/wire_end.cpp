/*
 * Opens the receiving end of a link, either a pseudo-terminal or a TCP listener on the loopback,
 * and reports the monotonic time at which the first byte is read from it. The constructor leaves
 * the address ready, so it can be put in a program's arguments before that program starts;
 * first_byte_ns then waits. Both kinds share one wait, bounded by a deadline and by a second
 * descriptor that ends it early.
 */
#include "bench/wire_end.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bench/child_process.h"

namespace quillon::bench {

namespace {

std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

WireEnd::WireEnd(Kind kind) : kind_(kind) {
    if (kind == Kind::pty) {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
            throw failure("cannot open a pseudo-terminal");
        }
        // ptsname answers a static buffer that a later call may overwrite, so the name is copied.
        address_ = ptsname(fd_);
        keep_open_fd_ = open(address_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keep_open_fd_ < 0) {
            throw failure("cannot open " + address_);
        }
        return;
    }
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname below tells which.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw failure("cannot listen on 127.0.0.1");
    }
    address_ = std::to_string(ntohs(local.sin_port));
}

WireEnd::~WireEnd() {
    for (int fd : {fd_, keep_open_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool WireEnd::wait_readable(int fd, std::int64_t deadline_ns, int give_up_fd) const {
    for (;;) {
        const std::int64_t left_ms = (deadline_ns - monotonic_ns()) / 1'000'000;
        if (left_ms <= 0) {
            return false;
        }
        pollfd ready[2] = {{fd, POLLIN, 0}, {give_up_fd, POLLIN, 0}};
        // Waking after 60 s or on a signal only goes round the loop, which works out the time left
        // again.
        const int count = poll(ready, 2, static_cast<int>(std::min<std::int64_t>(left_ms, 60000)));
        if (count < 0 && errno != EINTR) {
            throw failure("poll");
        }
        if (count > 0) {
            // When both are readable the data wins; when only give_up_fd is, the answer is false.
            return (ready[0].revents & POLLIN) != 0;
        }
    }
}

std::optional<std::int64_t> WireEnd::first_byte_ns(std::int64_t deadline_ns, int give_up_fd) {
    int data_fd = fd_;
    if (kind_ == Kind::tcp) {
        if (!wait_readable(fd_, deadline_ns, give_up_fd)) {
            return std::nullopt;
        }
        data_fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (data_fd < 0) {
            throw failure("accept");
        }
    }
    std::optional<std::int64_t> arrived;
    char byte = 0;
    if (wait_readable(data_fd, deadline_ns, give_up_fd) && read(data_fd, &byte, 1) == 1) {
        arrived = monotonic_ns();
    }
    if (data_fd != fd_) {
        close(data_fd);
    }
    return arrived;
}

}  // namespace quillon::bench
