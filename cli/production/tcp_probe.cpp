/*
 * Looks at a unit over one TCP socket, driven by the socket's callbacks. open starts a connection,
 * and the callbacks then move the state to open or failed, while arriving bytes are searched for a
 * prompt character and its time is kept. Callers poll the state and that time; close resets both,
 * so one probe serves look after look.
 */
#include "cli/production/tcp_probe.h"

#include <array>
#include <cstdint>

namespace quillon::cli::production {

namespace {

std::string text_of(platform::SocketError kind) {
    switch (kind) {
        case platform::SocketError::refused:
            return "the connection was refused";
        case platform::SocketError::host_not_found:
            return "the host was not found";
        case platform::SocketError::timed_out:
            return "the connection timed out";
        case platform::SocketError::remote_closed:
            return "the unit closed the connection";
        case platform::SocketError::network:
            return "the network failed";
        case platform::SocketError::other:
            break;
    }
    return "the connection failed";
}

}  // namespace

TcpProbe::TcpProbe(platform::ClientSocket& socket, const platform::EventLoop& loop,
                   std::string host, int port, PromptChars prompts)
    : socket_(socket), loop_(loop), host_(std::move(host)), port_(port), prompts_(prompts) {
    socket_.on_connected([this] {
        if (state_ == State::opening) {
            state_ = State::open;
        }
    });
    socket_.on_error([this](platform::SocketError kind, int) {
        if (state_ == State::opening || state_ == State::open) {
            // The socket is closed directly, as the probe's own close would set the state to
            // closed and clear the reason.
            socket_.close();
            state_ = State::failed;
            why_ = text_of(kind);
        }
    });
    socket_.on_read([this] { read_answer(); });
}

// The socket outlives the probe and its callbacks capture this, so they are removed before the
// probe goes.
TcpProbe::~TcpProbe() {
    socket_.on_connected({});
    socket_.on_error({});
    socket_.on_read({});
    socket_.close();
}

void TcpProbe::open() {
    close();
    // Set before connect_to, so that a callback during that call finds the state it checks for.
    state_ = State::opening;
    socket_.connect_to(host_, port_);
}

void TcpProbe::close() {
    socket_.close();
    state_ = State::closed;
    why_.clear();
    last_prompt_ms_ = -1;
}

void TcpProbe::send_carriage_return() {
    if (state_ != State::open) {
        return;
    }
    static constexpr std::uint8_t kLineEnd[] = {'\r', '\n'};
    socket_.send(kLineEnd);
}

void TcpProbe::read_answer() {
    std::array<std::uint8_t, 1024> block{};
    while (socket_.pending() > 0) {
        const std::size_t count = socket_.read(block);
        // Ends the loop when a read gives nothing although bytes are pending; without this it
        // could spin here.
        if (count == 0) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (block[i] == static_cast<std::uint8_t>(prompts_.first) ||
                block[i] == static_cast<std::uint8_t>(prompts_.second)) {
                last_prompt_ms_ = loop_.now_ms();
            }
        }
    }
}

}  // namespace quillon::cli::production
