/*
 * Carries bytes between the tool and the unit over a serial port or a socket. Going out, the send
 * policy decides which link is used and how refusals are borne; a command or a file block goes to
 * one link, serial before socket. Coming in, two callbacks registered at construction hand the
 * bytes to the reply collector, the terminal or both. Waits on the socket pump the event loop, so
 * received bytes can be handled before a send has returned.
 */
#include "link/active_link.h"

#include <algorithm>
#include <array>

namespace quillon::link {

namespace {

// Whether the passes in which the socket takes nothing count over the whole text, or only in a
// row, every byte taken starting the count afresh.
enum class RefusedPasses { counted_over_the_whole, counted_in_a_row };

// Offers the bytes to the socket until it has taken them all, a pass of 1 ms and a pump
// between two refusals.
template <typename MayWait>
SendStatus offer_to_socket(platform::ClientSocket& socket, platform::EventLoop& loop,
                           std::span<const std::uint8_t> bytes, int passes_given,
                           RefusedPasses counted, MayWait may_wait) {
    // Counts refusals, not milliseconds: the last one allowed returns before its wait, so 15000
    // passes sleep 14999 times at most.
    int passes = 0;
    while (!bytes.empty()) {
        if (!socket.is_connected()) {
            return SendStatus::socket_lost;
        }
        const long taken = socket.send(bytes);
        if (taken > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(taken));
            if (counted == RefusedPasses::counted_in_a_row) {
                passes = 0;
            }
            continue;
        }
        // With 15000 passes given, 10000 refusals, one byte taken and 5000 more refusals end a
        // command here; a file block goes on being offered, its count standing at 5000.
        if (++passes >= passes_given) {
            return SendStatus::socket_takes_nothing;
        }
        if (!may_wait()) {
            return SendStatus::wait_ended;
        }
        loop.sleep_ms(1);
        loop.pump();
    }
    return SendStatus::sent;
}

}  // namespace

ActiveLink::ActiveLink(platform::EventLoop& loop, platform::SerialPort& serial,
                       platform::ClientSocket& socket)
    : loop_(loop), serial_(serial), socket_(socket) {
    serial_handler_ = serial_.add_data_handler(
        [this](std::span<const std::uint8_t> block) { serial_received(block); });
    socket_.on_read([this] { socket_readable(); });
}

ActiveLink::~ActiveLink() {
    // Both callbacks hold this object's address, while the port and the socket are only referred
    // to and can outlive it, so the callbacks must go first.
    serial_.remove_data_handler(serial_handler_);
    socket_.on_read({});
}

LinkKind ActiveLink::active() const {
    if (serial_open()) {
        return LinkKind::serial;
    }
    return ethernet_up() ? LinkKind::ethernet : LinkKind::none;
}

SendStatus ActiveLink::send(std::span<const std::uint8_t> bytes, SendPolicy policy) {
    if (policy == SendPolicy::terminal_key) {
        if (!serial_open() && !ethernet_up()) {
            return SendStatus::no_link;
        }
        if (ethernet_up()) {
            send_key_to_socket(bytes);
        }
        if (serial_open()) {
            serial_.write(bytes);
        }
        return SendStatus::sent;
    }
    // Settled before the active link is looked up, so that these bytes never reach the socket.
    if (policy == SendPolicy::terminal_rub_out) {
        return serial_open() ? send_to_serial(bytes, policy) : SendStatus::no_link;
    }
    switch (active()) {
        case LinkKind::serial:
            return send_to_serial(bytes, policy);
        case LinkKind::ethernet:
            return policy == SendPolicy::command ? send_command_to_socket(bytes)
                                                 : send_block_to_socket(bytes);
        case LinkKind::none:
            break;
    }
    return SendStatus::no_link;
}

SendStatus ActiveLink::send_to_serial(std::span<const std::uint8_t> bytes, SendPolicy policy) {
    switch (policy) {
        case SendPolicy::command:
            // An exact fit is refused: with 10 bytes free a text of 9 goes out, and one of 10
            // gives serial_full with none of it written.
            if (bytes.size() >= serial_.out_free()) {
                return SendStatus::serial_full;
            }
            serial_.write(bytes);
            return SendStatus::sent;
        case SendPolicy::upload_block:
            return serial_.write(bytes) ? SendStatus::sent : SendStatus::serial_full;
        case SendPolicy::terminal_key:
        case SendPolicy::terminal_rub_out:
            serial_.write(bytes);
            return SendStatus::sent;
    }
    return SendStatus::sent;
}

SendStatus ActiveLink::send_command_to_socket(std::span<const std::uint8_t> bytes) {
    return offer_to_socket(socket_, loop_, bytes, kCommandSocketPasses,
                           RefusedPasses::counted_over_the_whole, [this] { return may_wait(); });
}

SendStatus ActiveLink::send_block_to_socket(std::span<const std::uint8_t> bytes) {
    loop_.sleep_ms(1);
    // The socket may take part of a block; the rest follows in order before anything else.
    const SendStatus status =
        offer_to_socket(socket_, loop_, bytes, kBlockSocketIdlePasses,
                        RefusedPasses::counted_in_a_row, [this] { return may_wait(); });
    if (status != SendStatus::sent) {
        return status;
    }
    // Pumping on both sides of the pause lets events that came in during the send or the pause be
    // handled before the caller goes on to the next block.
    loop_.pump();
    loop_.sleep_ms(1);
    loop_.pump();
    return SendStatus::sent;
}

void ActiveLink::send_key_to_socket(std::span<const std::uint8_t> bytes) {
    if (socket_.send(bytes) != static_cast<long>(bytes.size())) {
        socket_.send(bytes);
    }
}

void ActiveLink::serial_received(std::span<const std::uint8_t> block) {
    // Handed over even when no reply is awaited; the collector itself decides whether to take the
    // block.
    if (collector_ != nullptr) {
        collector_->collect_serial_block(block);
    }
    if (terminal_ != nullptr) {
        terminal_->write_bytes(block);
    }
}

void ActiveLink::socket_readable() {
    std::array<std::uint8_t, kSocketPiece> piece{};
    while (socket_.pending() > 0) {
        const std::size_t wanted = std::min(socket_.pending(), kSocketPiece);
        if (!socket_.is_connected()) {
            return;
        }
        const std::size_t count = socket_.read(std::span(piece).first(wanted));
        // Without this, a read that yields nothing while bytes are still reported pending would
        // loop for ever.
        if (count == 0) {
            return;
        }
        const std::span<const std::uint8_t> bytes(piece.data(), count);
        // Asked afresh for each piece: once one piece completes the reply, the pieces after it go
        // to the terminal.
        if (collector_ != nullptr && collector_->awaiting_reply()) {
            collector_->collect_socket_piece(bytes);
        } else {
            show_socket_text(bytes);
        }
    }
}

void ActiveLink::show_socket_text(std::span<const std::uint8_t> text) {
    if (terminal_ == nullptr) {
        return;
    }
    terminal_->write_bytes(text);
    // The unit echoes a backspace over the network without erasing what it moved back over.
    static constexpr std::uint8_t kRubOut[] = {' ', 8};
    // A piece holding a single 8 reaches the terminal as 8, 32, 8: back, blank, back again.
    for (const std::uint8_t byte : text) {
        if (byte == 8) {
            terminal_->write_bytes(kRubOut);
        }
    }
}

}  // namespace quillon::link
