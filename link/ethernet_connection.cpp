#include "link/ethernet_connection.h"

#include <exception>
#include <utility>

namespace quillon::link {

EthernetConnection::EthernetConnection(platform::EventLoop& loop, platform::ClientSocket& socket,
                                       platform::Operator& op, CommandExchange& exchange,
                                       EngineEvents& events,
                                       std::unique_ptr<platform::Timer> connection_timer,
                                       std::unique_ptr<platform::Timer> keep_alive_timer,
                                       CancelFlag& cancel_flag, LinkKind& link_kind,
                                       LocalInterfaces local_interfaces)
    : loop_(loop),
      socket_(socket),
      operator_(op),
      exchange_(exchange),
      events_(events),
      connection_timer_(std::move(connection_timer)),
      keep_alive_(exchange, std::move(keep_alive_timer)),
      cancel_flag_(cancel_flag),
      link_kind_(link_kind),
      local_interfaces_(std::move(local_interfaces)) {
    connection_timer_->set_interval(kConnectTimeoutMs);
    connection_timer_->set_enabled(false);
    connection_timer_->on_timeout([this] { connect_timed_out(); });
    socket_.on_connected([this] { socket_connected(); });
    socket_.on_error([this](platform::SocketError kind, int code) { socket_failed(kind, code); });
    exchange_.set_ethernet(this);
}

EthernetConnection::~EthernetConnection() {
    exchange_.set_ethernet(nullptr);
    socket_.on_connected({});
    socket_.on_error({});
}

void EthernetConnection::set_window(ConnectionWindowEvents* window) {
    window_ = window != nullptr ? window : &no_window_;
}

void EthernetConnection::enter_address(EnteredAddress address) {
    entered_ = std::move(address);
}

void EthernetConnection::set_unit_address(const std::array<int, 4>& address) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        entered_.numbers[i] = std::to_string(address[i]);
    }
    window_->address_entered(entered_);
}

void EthernetConnection::set_unit_port(int port) {
    entered_.port = std::to_string(port);
    window_->address_entered(entered_);
}

// --- The connection window ------------------------------------------------------------------

void EthernetConnection::open_connection_window() {
    state_.enet_disconnect_requested = false;
    state_.reconnection_used = false;
    if (!state_.connection_window_open) {
        state_.connection_window_open = true;
        show_local_address();
    }
    // Only now: the operator reads a message about the PC's address before the window shows.
    window_->window_shown(true);
}

void EthernetConnection::show_local_address() {
    const auto address =
        local_interfaces_ ? choose_local_ipv4(local_interfaces_()) : std::optional<std::string>();
    if (address) {
        window_->note(kLocalAddressNote + *address);
    } else {
        operator_.message(kInvalidAddressOrPort);
        window_->note("");
    }
    window_->entry_wanted(AddressPart::number_1);
}

bool EthernetConnection::request_window_close() {
    if (state_.connect_pending) {
        return false;
    }
    close_connection_window();
    return true;
}

void EthernetConnection::close_connection_window() {
    if (state_.connection_window_open) {
        state_.connection_window_open = false;
        window_->window_shown(false);
    }
}

void EthernetConnection::check_address_number(int n) {
    // The text stays as typed: the operator corrects it in place.
    const auto number = whole_number(entered_.numbers.at(static_cast<std::size_t>(n - 1)));
    if (!number) {
        operator_.message(kInvalidAddress);
    } else if (*number < 0 || *number > 255) {
        operator_.message(kAddressNumberRange);
    } else {
        return;
    }
    window_->entry_wanted(static_cast<AddressPart>(n - 1));
}

// --- Connecting ---------------------------------------------------------------------------

void EthernetConnection::connect_to_entered_address() {
    const auto port = whole_number(entered_.port);
    const auto address = unit_address(entered_.numbers);
    attempt_connection([&] {
        if (port && (*port > kHighestPort || *port < 0)) {
            // A negative port is no more a port than 65536 is.
            operator_.message(kPortTooHigh);
            window_->entry_wanted(AddressPart::port);
        } else if (!port || !address) {
            operator_.message(kInvalidAddressOrPort);
            window_->entry_wanted(AddressPart::port);
        } else {
            connect_and_wait(*address, *port);
        }
    });
}

bool EthernetConnection::connect(const std::array<int, 4>& address, int port) {
    set_unit_address(address);
    set_unit_port(port);
    const auto dotted = unit_address(entered_.numbers);
    if (!dotted || port < 0 || port > kHighestPort) {
        operator_.message(kInvalidAddressOrPort);
        return false;
    }
    attempt_connection([&] { connect_and_wait(*dotted, port); });
    return socket_.is_connected();
}

// What every Connect does around its attempt: one at a time, none while connected, the
// hourglass meanwhile, and once connected the window hidden and the link taken as Ethernet.
void EthernetConnection::attempt_connection(const std::function<void()>& attempt) {
    if (state_.connect_in_progress) {
        return;
    }
    state_.connect_in_progress = true;
    events_.busy(true);
    if (socket_.is_connected()) {
        events_.busy(false);
        state_.connect_in_progress = false;
        return;
    }

    attempt();

    events_.busy(false);
    if (socket_.is_connected()) {
        close_connection_window();
        link_kind_ = LinkKind::ethernet;
    }
    state_.connect_in_progress = false;
    events_.terminal_cleared();
}

void EthernetConnection::connect_and_wait(const std::string& address, int port) {
    state_.connect_pending = true;
    events_.status(kStatusAttempting);
    try {
        socket_.connect_to(address, port);
    } catch (const std::exception&) {
        // Nothing was started, so nothing will end the attempt: the window must not stay
        // locked.
        state_.connect_pending = false;
        operator_.message(kInvalidAddressOrPort);
        window_->entry_wanted(AddressPart::port);
        return;
    }
    state_.connect_timed_out = false;
    connection_timer_->set_enabled(true);
    window_->connection_controls_enabled(false);
    loop_.pump();

    // The wait ends once the connect event has been handled, so the unit's prompt has been
    // checked before Connect returns, in whatever order the platform reports the connected
    // state and the event.
    for (int polls = 0;; ++polls) {
        if (!state_.connect_pending) {
            break;
        }
        if (state_.enet_disconnect_requested) {
            // The operator closed the link with Disconnect: it stays closed until Connect from
            // the menu, so an attempt started meanwhile is dropped, not left to finish unseen.
            drop_connection();
            state_.connect_pending = false;
            break;
        }
        if (polls > kConnectPolls || state_.connect_timed_out) {
            connection_timer_->set_enabled(false);
            drop_connection();
            operator_.message(kCannotConnect);
            events_.ethernet_up(false);
            state_.connect_pending = false;
            set_reconnecting(false);
            break;
        }
        loop_.sleep_ms(1);
        loop_.pump();
    }
    connection_timer_->set_enabled(false);
}

void EthernetConnection::drop_connection() {
    socket_.close();
    link_was_up_ = false;
    window_->connection_controls_enabled(true);
}

void EthernetConnection::connect_timed_out() {
    connection_timer_->set_enabled(false);
    state_.connect_timed_out = true;
}

void EthernetConnection::socket_connected() {
    const auto& exchange = exchange_.state();
    if (!exchange.TryEnetAgainFlag) {
        events_.terminal_cleared();
    }
    events_.terminal_focus_wanted();
    state_.connect_pending = false;
    link_was_up_ = true;
    ++connections_made_;
    events_.status(kStatusVerifying);
    {
        const CommandExchange::ProbingScope probing(exchange_);
        check_prompt();
    }
    if (!socket_.is_connected()) {
        // Lost during the check: the error event says so; claiming success would be false.
        return;
    }
    events_.status(kStatusConnected);
    if (!exchange.TryEnetAgainFlag) {
        events_.runs_enabled(true);
    }
    state_.up_since_connect = true;
    events_.link_choice_allowed(false);
    events_.ethernet_up(true);
}

void EthernetConnection::check_prompt() {
    const auto& exchange = exchange_.state();
    try {
        if (!exchange_.await_prompt(kPromptCheck)) {
            // The unit may be in the other mode: its command line or its loader.
            exchange_.set_prompt_char(exchange.prompt_end_char == exchange.PromptChar1
                                          ? exchange.PromptChar2
                                          : exchange.PromptChar1);
            exchange_.await_prompt(kPromptCheck);
        }
    } catch (const std::exception&) {
        // The check is over: a reply still awaited or a command timer still running would
        // make a later time-out reconnect a link that is up.
        exchange_.stop_collecting();
        operator_.message(kNotResponding);
    }
}

// --- Losing and regaining the link ----------------------------------------------------------

void EthernetConnection::disconnect_by_operator() {
    close_link(true);
}

void EthernetConnection::close_link(bool by_operator) {
    if (!socket_.is_connected() && !state_.up_since_connect) {
        return;  // nothing is open
    }
    if (by_operator) {
        state_.enet_disconnect_requested = true;
    }
    exchange_.stop_collecting();
    socket_.close();
    link_was_up_ = false;
    events_.status(kStatusClosed);
    events_.runs_enabled(false);
    state_.up_since_connect = false;
    events_.link_choice_allowed(true);
    events_.ethernet_up(false);
    events_.link_closed();
    events_.busy(false);
    window_->connection_controls_enabled(true);
}

void EthernetConnection::set_reconnecting(bool value) {
    exchange_.set_try_again(value);
}

int EthernetConnection::reconnect(bool clear_flag_after_success) {
    if (link_was_up_) {
        // One per Connect from the menu: a unit that drops every link would otherwise be
        // reconnected without end, and the operator never told.
        state_.reconnection_used = true;
    }
    // Not the operator's Disconnect: that would end the connect wait below at once, and the
    // reconnection would hardly ever find the link up.
    close_link(false);
    loop_.sleep_ms(kPauseBeforeReconnectMs);
    connect_to_entered_address();
    loop_.pump();
    if (!socket_.is_connected()) {
        if (!state_.in_socket_error) {
            // After a command time-out: its wait must not end as answered, and the script
            // must stop. Whatever ended the attempt has told the operator.
            exchange_.fail_reply();
            cancel_flag_.raise(CancelReason::reconnection_failed);
        }
        return 0;
    }
    events_.runs_enabled(true);
    loop_.sleep_ms(kPauseBeforeResendMs);
    // A CR, as the prompt check sends, and never the command that the loss cut short: sent
    // again without its line end, it would be glued to the front of the next command. The
    // cut command's wait has failed. The unit's answer, a prompt, is given the time a prompt
    // check gives the answer to its CR LF to reach the terminal pane: any later, it would be
    // taken into the reply of the next command.
    exchange_.SendString(kPromptCheck);
    loop_.pump();
    loop_.sleep_ms(kAnswerToCrMs);
    loop_.pump();
    if (clear_flag_after_success) {
        set_reconnecting(false);
    }
    return 1;
}

void EthernetConnection::give_up(bool was_connected, const char* message_if_never_up) {
    state_.connect_pending = false;
    if (was_connected) {
        // Also when the reconnection has closed it already: a script's next prompt check must
        // not bring the link back behind the operator's back.
        state_.enet_disconnect_requested = true;
    }
    disconnect_by_operator();
    operator_.message(was_connected ? kConnectionLost : message_if_never_up);
    events_.ethernet_up(false);
    exchange_.fail_reply();
    set_reconnecting(false);
    window_->connection_controls_enabled(true);
}

void EthernetConnection::socket_failed(platform::SocketError, int) {
    const auto& exchange = exchange_.state();
    if (state_.in_socket_error) {
        // An error while an earlier one is handled, during its reconnection: that was the one
        // reconnection, and the handling of the first error gives up once it finds the link
        // down. A connection attempt that this error ended has failed: its wait must not run
        // on to the time-out and report a second, different failure.
        if (!socket_.is_connected()) {
            state_.connect_pending = false;
        }
    } else {
        state_.in_socket_error = true;
        const bool was_connected = socket_.is_connected() || link_was_up_;
        if (exchange.TryEnetAgainFlag || state_.enet_disconnect_requested ||
            state_.reconnection_used) {
            cancel_flag_.raise(CancelReason::ethernet_lost);
            give_up(was_connected, kCannotConnectOrLost);
        } else {
            exchange_.CommandTimer().set_enabled(false);
            set_reconnecting(true);
            const std::uint64_t connections_before = connections_made_;
            const int regained = reconnect(true);
            if (regained == 0 || !socket_.is_connected()) {
                // A new link that came up and was lost again is a second loss: the script
                // stops, as after any loss once the reconnection is spent.
                const bool lost_again = connections_made_ != connections_before;
                if (lost_again) {
                    cancel_flag_.raise(CancelReason::ethernet_lost);
                }
                give_up(was_connected || lost_again, kCannotConnectOrLostVerify);
            }
        }
        state_.in_socket_error = false;
    }
    if (exchange.awaiting_reply || exchange_.CommandTimer().enabled()) {
        exchange_.fail_reply();
    }
}

}  // namespace quillon::link
