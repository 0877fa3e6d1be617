#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/connection_window_events.h"
#include "link/engine_events.h"
#include "link/ethernet_address.h"
#include "link/ethernet_control.h"
#include "link/keep_alive.h"
#include "link/link_kind.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "platform/timer.h"

namespace quillon::link {

inline constexpr const char* kInvalidAddressOrPort = "Error! Invalid IP Address / Port #";
inline constexpr const char* kInvalidAddress = "Error! Invalid IP Address";
inline constexpr const char* kAddressNumberRange = "Error! Number must be between 0 - 255";
inline constexpr const char* kPortTooHigh = "Error! Port # must be less than 65535";
inline constexpr const char* kCannotConnect = "Error! Cannot connect to server. Check IP Address";
inline constexpr const char* kConnectionLost = "Error! Connection to server lost";
inline constexpr const char* kCannotConnectOrLost =
    "Error! Cannot connect to server/lost connection.";
inline constexpr const char* kCannotConnectOrLostVerify =
    "Error! Cannot connect to server/lost connection. Verify IP Address and Port #";
inline constexpr const char* kNotResponding = "Note: Ethernet connection not responding.";
inline constexpr const char* kLocalAddressNote = "Note: Computer's IP Addr = ";
inline constexpr const char* kStatusAttempting = "Attempting Ethernet connection. Please wait....";
inline constexpr const char* kStatusVerifying = "Connection established. Verifying prompt....";
inline constexpr const char* kStatusConnected = "Connect via Ethernet successful";
inline constexpr const char* kStatusClosed = "Ethernet connection closed";

struct EthernetState {
    bool connect_pending = false;
    bool connect_timed_out = false;
    bool connect_in_progress = false;
    bool enet_disconnect_requested = false;
    bool in_socket_error = false;
    // The one automatic reconnection of a link that had been up has been made since the last
    // Connect from the menu: the next loss of the link gives up.
    bool reconnection_used = false;
    // The link came up and has not been closed since: no other link may be chosen.
    bool up_since_connect = false;
    // The window with the address is open: opening it again checks nothing again.
    bool connection_window_open = false;
};

// What the prompt check of a new link sends, and what a reconnection sends once the link is
// checked: a CR alone, which ends whatever line the unit holds and asks for a prompt.
inline constexpr const char* kPromptCheck = "\r";

// The PC's network interfaces, asked each time the connection window opens.
using LocalInterfaces = std::function<std::vector<platform::LocalInterface>()>;

// The TCP connection to the unit: the address the operator entered, connecting with its 5000 ms
// time-out and the prompt check, the operator's Disconnect, the one automatic reconnection
// after a socket error or a first command time-out, and the keep-alive.
//
// It takes the socket's connect and error events (the command exchange keeps its data
// event) and is the exchange's EthernetControl while it lives.
class EthernetConnection : public EthernetControl {
  public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kConnectPolls = 5000;
    static constexpr int kPauseBeforeReconnectMs = 200;
    static constexpr int kPauseBeforeResendMs = 900;
    static constexpr int kAnswerToCrMs = 100;

    // `link_kind` is shared with the serial side.
    // `cancel_flag` is the run's stop, which the tool owns.
    EthernetConnection(platform::EventLoop& loop, platform::ClientSocket& socket,
                       platform::Operator& op, CommandExchange& exchange, EngineEvents& events,
                       std::unique_ptr<platform::Timer> connection_timer,
                       std::unique_ptr<platform::Timer> keep_alive_timer, CancelFlag& cancel_flag,
                       LinkKind& link_kind, LocalInterfaces local_interfaces);
    ~EthernetConnection() override;
    EthernetConnection(const EthernetConnection&) = delete;
    EthernetConnection& operator=(const EthernetConnection&) = delete;

    const EthernetState& state() const { return state_; }
    const EnteredAddress& entered_address() const { return entered_; }
    // The window the address is entered in, told of every change the operator should see,
    // also inside waits; nothing for a front end without one.
    void set_window(ConnectionWindowEvents* window);
    platform::Timer& ConnectionTimer() { return *connection_timer_; }
    KeepAlive& keep_alive() { return keep_alive_; }

    // What the operator typed, kept as typed: it is checked where it is used.
    void enter_address(EnteredAddress address);
    // The address and port of the settings file.
    void set_unit_address(const std::array<int, 4>& address);
    void set_unit_port(int port);

    // The menu "Communication" > "Ethernet". Connect opens the window; one already open only
    // shows again.
    void open_connection_window();
    void disconnect_by_operator();

    // The operator asks to close the window: refused while a connection attempt runs, and the
    // window stays open. Answers whether it closed.
    bool request_window_close();
    // Closes the window when it is open, as a choice of COM port does.
    void close_connection_window();
    // The operator left the field of number `n` (1 to 4): a number that is not one from 0 to
    // 255 is refused with a message, and the operator is sent back to correct it.
    void check_address_number(int n);
    void connect_to_entered_address() override;
    // Connects to the unit at `address`:`port` as Connect does once the operator has entered
    // them (the window shows them afterwards); answers whether the link is up. For front ends
    // without the window.
    bool connect(const std::array<int, 4>& address, int port);
    // Closes the socket and gives the operator the address and Connect back.
    void drop_connection();

    // The socket's events.
    void socket_connected();
    void socket_failed(platform::SocketError kind, int code);
    // The connection timer: the attempt has had its time.
    void connect_timed_out();

    // EthernetControl
    void set_reconnecting(bool value) override;
    int reconnect(bool clear_flag_after_success) override;
    bool may_reconnect() const override { return !state_.reconnection_used; }
    std::uint64_t connections_made() const override { return connections_made_; }

    // The keep-alive, with the meaning the script engine gives these.
    void set_keep_alive(bool enabled) { keep_alive_.set_keep_alive(enabled); }
    void key_typed() { keep_alive_.key_typed(); }

  private:
    // What opening the window checks: the PC's own address, for the operator to compare.
    void show_local_address();
    void attempt_connection(const std::function<void()>& attempt);
    void connect_and_wait(const std::string& address, int port);
    // Closes the link and puts the windows back to "disconnected". The operator's Disconnect
    // also marks the link as closed on purpose; a reconnection does not.
    void close_link(bool by_operator);
    // Gives up the link after a socket error: closes it, tells the operator and fails the
    // reply that was awaited. A link that had been up stays closed until Connect from the menu.
    void give_up(bool was_connected, const char* message_if_never_up);
    void check_prompt();

    platform::EventLoop& loop_;
    platform::ClientSocket& socket_;
    platform::Operator& operator_;
    CommandExchange& exchange_;
    EngineEvents& events_;
    std::unique_ptr<platform::Timer> connection_timer_;
    KeepAlive keep_alive_;
    CancelFlag& cancel_flag_;
    LinkKind& link_kind_;
    LocalInterfaces local_interfaces_;
    EthernetState state_;
    EnteredAddress entered_;
    NoConnectionWindow no_window_;
    ConnectionWindowEvents* window_ = &no_window_;
    // The connect event has been handled and no close has followed: the link had been up.
    bool link_was_up_ = false;
    std::uint64_t connections_made_ = 0;
};

}  // namespace quillon::link
