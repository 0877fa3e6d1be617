#include "link/command_exchange.h"

#include <algorithm>

#include "link/stop_check.h"
#include "link/string_wait.h"

namespace quillon::link {

namespace {

// A collector takes an arrival in pieces that cannot reach the last byte of reply_buffer,
// whatever reply_len is: a piece that would reach position 999 is written from position 0.
constexpr std::size_t kPiece = ExchangeState::kReplyBufferSize - 1;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

CommandExchange::CommandExchange(platform::EventLoop& loop, platform::SerialPort& serial,
                                 platform::ClientSocket& socket, platform::Operator& op,
                                 std::unique_ptr<platform::Timer> command_timer,
                                 CancelFlag& cancel_flag)
    : loop_(loop),
      serial_(serial),
      operator_(op),
      command_timer_(std::move(command_timer)),
      cancel_flag_(cancel_flag),
      link_(loop, serial, socket) {
    command_timer_->set_interval(kCommandTimeoutMs);
    command_timer_->set_enabled(false);
    command_timer_->on_timeout([this] { command_timed_out(); });
    link_.set_reply_collector(this);
    link_.set_wait_check([this] { return keep_waiting(); });
}

CommandExchange::~CommandExchange() = default;

// --- What every wait of a run obeys -------------------------------------------------------

CommandExchange::RunScope::RunScope(CommandExchange& exchange) : exchange_(exchange) {
    exchange_.run_ = {};
    exchange_.run_.active = true;
    exchange_.run_.on_serial = exchange_.serial_open();
}

CommandExchange::RunScope::~RunScope() {
    exchange_.run_ = {};
}

CommandExchange::LoadScope::LoadScope(CommandExchange& exchange)
    : exchange_(exchange), outermost_(!exchange.load_.open) {
    if (outermost_) {
        exchange_.load_ = {};
        exchange_.load_.open = true;
        exchange_.load_.links_at_start = exchange_.links_made();
    }
}

CommandExchange::LoadScope::~LoadScope() {
    if (outermost_) {
        exchange_.load_ = {};
    }
}

bool CommandExchange::load_link_rebuilt() const {
    return load_.open && links_made() != load_.links_at_start;
}

bool CommandExchange::keep_waiting() {
    if (state_.probing) {
        return true;
    }
    bool go_on = true;
    if (stop_asked()) {
        cancel_flag_.raise(CancelReason::stop_requested);
        go_on = false;
    }
    if (run_.active && run_.on_serial && !run_.restarting_link && !serial_open()) {
        serial_port_lost();
        go_on = false;
    }
    if (load_link_rebuilt()) {
        cancel_flag_.raise(CancelReason::load_link_rebuilt);
        if (!load_.loss_told) {
            load_.loss_told = true;
            operator_.message(kLinkRebuiltDuringLoad);
        }
        go_on = false;
    }
    return go_on;
}

// A stop asked for from a signal handler wakes no sleep: the pause looks at it this often.
bool CommandExchange::pause(int ms) {
    int left = std::max(ms, 0);
    if (left > 0) {
        loop_.pause_begins(left);
    }
    while (keep_waiting()) {
        if (left <= 0) {
            return true;
        }
        const int slice = std::min(left, kStopCheckMs);
        loop_.sleep_ms(slice);
        left -= slice;
    }
    return false;
}

bool CommandExchange::fits_command_text(std::string_view text) {
    if (text.size() > ExchangeState::kCommandTextMax) {
        operator_.message("Error! Command too long: " + std::to_string(text.size()) +
                          " characters, at most " + std::to_string(ExchangeState::kCommandTextMax) +
                          " fit. Nothing was sent. Exiting script.");
        return false;
    }
    return true;
}

bool CommandExchange::set_command_text(std::string_view text) {
    if (!fits_command_text(text)) {
        return false;
    }
    state_.command_text.assign(text);
    return true;
}

std::string CommandExchange::reply_text() const {
    const auto& buffer = state_.reply_buffer;
    const auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    return {buffer.begin(), end};
}

std::optional<std::string> CommandExchange::query(std::string_view command, int prompt_min_pos,
                                                  int pass_limit) {
    if (!set_command_text(command)) {
        return std::nullopt;
    }
    set_prompt_min_pos(prompt_min_pos);
    // With no link the buffer still holds the previous reply, which is no answer to this one.
    const bool asked = link_open();
    const std::uint64_t links_before = links_made();
    if (asked) {
        SendCmd_WaitReply(pass_limit);
    }
    loop_.sleep_ms(100);
    loop_.pump();
    // A link made again since the query left (its loss handled in the pump above) has filled
    // the buffer with the answer to its own prompt check: no answer to this query.
    if (!asked || links_made() != links_before) {
        return std::string();
    }
    std::string reply = reply_text();
    // A wait that ended without the prompt left no end mark: behind the collected bytes lie
    // those of an older reply.
    if (state_.reply_failed && state_.reply_len > 0) {
        reply.resize(std::min(reply.size(), static_cast<std::size_t>(state_.reply_len)));
    }
    return reply;
}

void CommandExchange::SendString(std::string_view text) {
    if (link_.send(as_bytes(text), SendPolicy::command) == SendStatus::serial_full) {
        operator_.message(kOutputBufferOverflow);
    }
}

void CommandExchange::resend_cmd() {
    if (link_open()) {
        SendString(state_.command_text);
    }
}

void CommandExchange::expect_reply() {
    state_.reply_failed = false;
    state_.reply_buffer[0] = 0;
    state_.reply_len = 0;
    state_.awaiting_reply = true;
}

void CommandExchange::stop_collecting() {
    state_.awaiting_reply = false;
    command_timer_->set_enabled(false);
}

std::uint64_t CommandExchange::links_made() const {
    return ethernet_ != nullptr ? ethernet_->connections_made() : 0;
}

void CommandExchange::SendCmd_WaitReply(int pass_limit) {
    const bool ethernet_was_up = ethernet_up();
    const bool serial_was_open = serial_open();
    if (!serial_was_open && !ethernet_was_up) {
        return;
    }
    const std::uint64_t links_at_start = links_made();
    state_.awaiting_reply = false;
    if (serial_open()) {
        serial_.flush_in();
    }
    command_timer_->set_enabled(true);
    expect_reply();
    SendString(state_.command_text);
    // The unit's echo arrives meanwhile and waits in the port's or the socket's buffer.
    loop_.sleep_ms(200);
    if (serial_open()) {
        serial_.flush_in();
    }
    SendString(serial_open() ? "\r" : "\r\n");

    int passes = 0;
    while (state_.awaiting_reply && !state_.reply_failed) {
        if (serial_was_open && !serial_open()) {
            state_.awaiting_reply = false;
            state_.reply_failed = true;
            serial_port_lost();
            break;
        }
        if ((ethernet_was_up && !ethernet_up()) || !keep_waiting()) {
            state_.awaiting_reply = false;
            state_.reply_failed = true;
            break;
        }
        loop_.pump();
        // Nothing but the clock can end the wait until an event arrives; once the pump has
        // ended it, its pass still takes its millisecond.
        const bool waiting = state_.awaiting_reply && !state_.reply_failed;
        passes += pass_until_stop_check(loop_, waiting ? pass_limit - passes : 1);
        if (passes >= pass_limit) {
            // Also when the reply completed in this very pass: the limit is the limit.
            state_.awaiting_reply = false;
            state_.reply_failed = true;
            break;
        }
    }
    command_timer_->set_enabled(false);
    if (links_made() != links_at_start) {
        // The link was made again during the wait (after a loss or a time-out), and the new
        // link's prompt check has used the buffer: what it holds answers the check's CR, not
        // this command, which the unit may never have seen whole.
        state_.awaiting_reply = false;
        state_.reply_failed = true;
        state_.reply_buffer[0] = 0;
        state_.reply_len = 0;
    }
}

bool CommandExchange::await_prompt(const PromptWait& wait) {
    const std::string_view text = wait.text;
    // Also before any other link is tried: a run whose serial device has gone ends here.
    if (!keep_waiting()) {
        return false;
    }
    if (serial_open()) {
        serial_.flush_in();
        SendString(text);
        const int ticks = state_.probing ? 8 : wait.ticks;
        // A prompt wait of up to 22 s, more after a large load, ends at a stop as every other
        // wait does.
        const bool arrived =
            wait_for_string(serial_, loop_, std::string_view(&state_.prompt_end_char, 1), ticks,
                            [this] { return stop_asked(); });
        serial_.flush_in();
        serial_.flush_out();
        return arrived;
    }
    if (!ethernet_up() && ethernet_ != nullptr) {
        ethernet_->connect_to_entered_address();
    }
    if (!ethernet_up()) {
        return false;
    }
    if (!set_command_text(text)) {
        return false;
    }
    state_.prompt_min_pos = 0;
    SendCmd_WaitReply(state_.probing ? 280 : 6000);
    loop_.pump();
    loop_.sleep_ms(100);
    loop_.pump();
    return !state_.reply_failed;
}

void CommandExchange::serial_port_lost() {
    if (state_.probing) {
        return;
    }
    cancel_flag_.raise(CancelReason::serial_port_lost);
    // A run is told once, whichever of its waits sees the port go first.
    if (!run_.serial_loss_told) {
        run_.serial_loss_told = run_.active;
        operator_.message(kSerialPortLost);
    }
}

bool CommandExchange::collect(std::span<const std::uint8_t> block, bool any_prompt) {
    auto& buffer = state_.reply_buffer;
    if (static_cast<std::size_t>(state_.reply_len) + block.size() >= buffer.size()) {
        state_.reply_len = 0;
    }
    const auto start = static_cast<std::size_t>(state_.reply_len);
    std::copy(block.begin(), block.end(), buffer.begin() + static_cast<long>(start));
    for (std::size_t i = 0; i < block.size(); ++i) {
        const auto byte = static_cast<char>(buffer[static_cast<std::size_t>(state_.reply_len)]);
        const bool prompt = any_prompt ? byte == state_.PromptChar1 || byte == state_.PromptChar2
                                       : byte == state_.prompt_end_char;
        if (prompt && state_.reply_len >= state_.prompt_min_pos) {
            // The zero goes over the last byte of the block, not over the prompt character.
            buffer[start + block.size() - 1] = 0;
            state_.reply_len = 0;
            state_.awaiting_reply = false;
            return true;
        }
        ++state_.reply_len;
    }
    return false;
}

void CommandExchange::collect_serial_block(std::span<const std::uint8_t> block) {
    while (state_.awaiting_reply && !block.empty()) {
        const std::size_t count = std::min(block.size(), kPiece);
        collect(block.first(count), true);
        block = block.subspan(count);
    }
}

void CommandExchange::collect_socket_piece(std::span<const std::uint8_t> piece) {
    collect(piece, false);
}

void CommandExchange::command_timed_out() {
    command_timer_->set_enabled(false);
    if (ethernet_up() && !state_.TryEnetAgainFlag && ethernet_ != nullptr &&
        ethernet_->may_reconnect()) {
        ethernet_->set_reconnecting(true);
        ethernet_->reconnect(false);
        return;
    }
    cancel_flag_.raise(CancelReason::command_timeout);
    operator_.message(kCommandTimeout);
    state_.reply_failed = true;
    loop_.pump();
}

}  // namespace quillon::link
