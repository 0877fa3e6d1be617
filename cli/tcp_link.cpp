/*
 * Connects the socket by pumping the event loop until it is up, fails or runs out of polls, and
 * can drop the connection, reconnect and resend the stored command. The socket's error handler and
 * connect() share failed_ and last_error_: the handler sets them while the loop is pumped, and the
 * wait ends early on them.
 */
#include "cli/tcp_link.h"

namespace quillon::cli {

namespace {

const char* describe(platform::SocketError kind) {
    switch (kind) {
        case platform::SocketError::refused:
            return "connection refused";
        case platform::SocketError::host_not_found:
            return "host not found";
        case platform::SocketError::timed_out:
            return "timed out";
        case platform::SocketError::remote_closed:
            return "closed by the unit";
        case platform::SocketError::network:
            return "network error";
        case platform::SocketError::other:
            break;
    }
    return "socket error";
}

}  // namespace

TcpLink::TcpLink(platform::EventLoop& loop, platform::ClientSocket& socket,
                 link::CommandExchange& exchange, bool& cancel_flag, std::string host, int port)
    : loop_(loop),
      socket_(socket),
      exchange_(exchange),
      cancel_flag_(cancel_flag),
      host_(std::move(host)),
      port_(port) {
    // The handler captures this object, so the link must outlive any error the socket reports.
    socket_.on_error([this](platform::SocketError kind, int code) {
        failed_ = true;
        last_error_ = std::string(describe(kind)) + " (" + std::to_string(code) + ")";
    });
}

bool TcpLink::connect() {
    failed_ = false;
    last_error_.clear();
    socket_.connect_to(host_, port_);
    // 5000 polls with a 1 ms sleep each give the 5 s named in the message below.
    for (int poll = 0; poll < kConnectPolls && !socket_.is_connected() && !failed_; ++poll) {
        loop_.pump();
        loop_.sleep_ms(1);
    }
    if (!socket_.is_connected()) {
        if (last_error_.empty()) {
            last_error_ = "no answer within 5 s";
        }
        socket_.close();
        return false;
    }
    return true;
}

int TcpLink::ClientSocketTryAgain(bool clear_flag_after_success) {
    socket_.close();
    // connect() pumps the loop, so the old reply wait and its timer are ended first.
    exchange_.state().awaiting_reply = false;
    exchange_.CommandTimer().set_enabled(false);
    loop_.sleep_ms(200);
    if (!connect()) {
        // A failed reconnect is not tried again here: the reply counts as failed and the shared
        // cancel flag is raised.
        exchange_.state().reply_failed = true;
        cancel_flag_ = true;
        return 0;
    }
    loop_.sleep_ms(900);
    exchange_.resend_cmd();
    if (clear_flag_after_success) {
        SetTryEnetAgainFlag(false);
    }
    return 1;
}

}  // namespace quillon::cli
