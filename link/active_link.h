#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "link/exchange_state.h"
#include "link/link_kind.h"
#include "link/terminal_sink.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/serial_port.h"

namespace quillon::link {

// How a send treats a link that does not take the bytes at once. Each sender of the tool has
// always had its own way, and a unit, a script or an operator may count on any of them: they
// stay apart, to the pass and to the millisecond.
enum class SendPolicy {
    // A command for the unit. The serial port is given the text only when it fits the free
    // output space with room to spare; what the port answers is not examined. A socket that
    // takes nothing is given 15000 passes of 1 ms in all, counted over the whole text, each
    // pass asking whether the run may still wait; the rest is then dropped, and the command's
    // time-out tells the operator.
    command,
    // A block of a file. The serial port takes it whole or refuses it. The socket waits 1 ms
    // before the block and 1 ms after it; a socket that takes nothing for 15000 passes of 1 ms
    // in a row has failed, every byte it takes starts the count afresh, and each idle pass
    // asks whether the run may still wait.
    upload_block,
    // A key typed in the terminal pane: it goes out on every open link, the socket first. A
    // socket that did not take it is offered it once more at once, and its second answer is
    // not examined; the serial port is given it as it is.
    terminal_key,
    // What a backspace becomes on the serial line: to the serial port alone, as it is, even
    // while the socket is connected too.
    terminal_rub_out,
};

enum class SendStatus {
    sent,
    no_link,
    // The serial port did not take the bytes: they did not fit its output buffer.
    serial_full,
    // The socket took nothing for as many passes as the policy gives it.
    socket_takes_nothing,
    // The socket closed before every byte had gone.
    socket_lost,
    // The run may not wait any longer (a stop, a lost device, a load whose link was made
    // again): the rest was not sent.
    wait_ended,
};

// What awaits a reply from the unit, and takes the received bytes while it does.
class ReplyCollector {
  public:
    virtual ~ReplyCollector() = default;
    virtual bool awaiting_reply() const = 0;
    // A block as the serial port delivered it.
    virtual void collect_serial_block(std::span<const std::uint8_t> block) = 0;
    // A piece read from the socket, at most ActiveLink::kSocketPiece bytes.
    virtual void collect_socket_piece(std::span<const std::uint8_t> piece) = 0;
};

// The link the tool talks to the unit over: the serial port when it is open, else the
// socket when it is connected, else none. Everything sent to the unit and everything
// received from it passes here.
class ActiveLink {
  public:
    // The socket is read in pieces that the reply collector can take whole.
    static constexpr std::size_t kSocketPiece = ExchangeState::kReplyBufferSize - 1;
    static constexpr int kCommandSocketPasses = 15000;
    static constexpr int kBlockSocketIdlePasses = 15000;

    ActiveLink(platform::EventLoop& loop, platform::SerialPort& serial,
               platform::ClientSocket& socket);
    ~ActiveLink();
    ActiveLink(const ActiveLink&) = delete;
    ActiveLink& operator=(const ActiveLink&) = delete;

    bool serial_open() const { return serial_.is_open(); }
    bool ethernet_up() const { return socket_.is_connected(); }
    LinkKind active() const;

    // Asked before every pass in which a send waits for the socket; empty: it may always.
    void set_wait_check(std::function<bool()> may_wait) { may_wait_ = std::move(may_wait); }
    SendStatus send(std::span<const std::uint8_t> bytes, SendPolicy policy);

    // While the collector awaits a reply it takes what arrives on either link.
    void set_reply_collector(ReplyCollector* collector) { collector_ = collector; }
    // The one terminal of the tool, the pane or standard output. It shows every byte the
    // serial port delivers, replies too, as a teletype on the line would; of what the socket
    // delivers only what no reply awaits, each backspace then rubbed out. Null for none.
    void set_terminal(TerminalSink* terminal) { terminal_ = terminal; }

  private:
    SendStatus send_to_serial(std::span<const std::uint8_t> bytes, SendPolicy policy);
    SendStatus send_command_to_socket(std::span<const std::uint8_t> bytes);
    SendStatus send_block_to_socket(std::span<const std::uint8_t> bytes);
    void send_key_to_socket(std::span<const std::uint8_t> bytes);
    bool may_wait() const { return !may_wait_ || may_wait_(); }
    void serial_received(std::span<const std::uint8_t> block);
    void socket_readable();
    void show_socket_text(std::span<const std::uint8_t> text);

    platform::EventLoop& loop_;
    platform::SerialPort& serial_;
    platform::ClientSocket& socket_;
    std::function<bool()> may_wait_;
    ReplyCollector* collector_ = nullptr;
    TerminalSink* terminal_ = nullptr;
    platform::SerialPort::HandlerId serial_handler_ = 0;
};

}  // namespace quillon::link
