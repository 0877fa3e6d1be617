#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/ethernet_address.h"
#include "link/ethernet_control.h"
#include "link/ethernet_view.h"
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
};

// What the prompt check of a new link sends, and what a reconnection sends once the link is
// checked: a CR alone, which ends whatever line the unit holds and asks for a prompt.
inline constexpr const char* kPromptCheck = "\r";

// The PC's network interfaces, asked each time the connection window opens.
using LocalInterfaces = std::function<std::vector<platform::LocalInterface>()>;

// The TCP connection to the unit: the connection window, connecting with its 5000 ms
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

    using Observer = std::function<void(const EthernetView&)>;

    // `link_kind` is shared with the serial side.
    // `cancel_flag` is the progress window's abort signal.
    EthernetConnection(platform::EventLoop& loop, platform::ClientSocket& socket,
                       platform::Operator& op, CommandExchange& exchange, EngineEvents& events,
                       std::unique_ptr<platform::Timer> connection_timer,
                       std::unique_ptr<platform::Timer> keep_alive_timer, CancelFlag& cancel_flag,
                       LinkKind& link_kind, LocalInterfaces local_interfaces);
    ~EthernetConnection() override;
    EthernetConnection(const EthernetConnection&) = delete;
    EthernetConnection& operator=(const EthernetConnection&) = delete;

    const EthernetState& state() const { return state_; }
    const EthernetView& view() const { return view_; }
    // Called after every change of the view that the operator should see, also inside waits.
    void set_observer(Observer observer) { observer_ = std::move(observer); }
    platform::Timer& ConnectionTimer() { return *connection_timer_; }
    KeepAlive& keep_alive() { return keep_alive_; }

    // What the operator typed into a field. A text longer than the field holds (3 characters
    // for an address number, 5 for the port) is refused and the field keeps its text.
    bool set_text(EthernetField field, std::string text);
    // The address and port of the settings file.
    void set_unit_address(const std::array<int, 4>& address);
    void set_unit_port(int port);
    void set_caption(std::string caption);
    // The focus moved to a field by the operator.
    void set_focus(EthernetField field);

    // The menu "Communication" > "Ethernet".
    void open_connection_window();
    void disconnect_by_operator();

    // The connection window.
    void FormShow();
    // False while a connection attempt runs: the window stays open.
    bool FormClose();
    // Hides the window when it is visible, as a choice of COM port does.
    void hide_window();
    void IPEdit1Exit() { address_field_exit(1); }
    void IPEdit2Exit() { address_field_exit(2); }
    void IPEdit3Exit() { address_field_exit(3); }
    void IPEdit4Exit() { address_field_exit(4); }
    void connect_to_entered_address() override;
    // Connects to the unit at `address`:`port` as Connect does once the window's fields hold
    // them (they show them afterwards); answers whether the link is up. For front ends without
    // the window.
    bool connect(const std::array<int, 4>& address, int port);
    void DisconnectButtonClick();

    // The socket's events.
    void ClientSocket1Connect();
    void ClientSocket1Error(platform::SocketError kind, int code);
    void ConnectionTimerTimer();

    // EthernetControl
    void set_reconnecting(bool value) override;
    int reconnect(bool clear_flag_after_success) override;
    bool may_reconnect() const override { return !state_.reconnection_used; }
    std::uint64_t connections_made() const override { return connections_made_; }

    // The keep-alive, with the meaning the script engine gives these.
    void set_keep_alive(bool enabled) { keep_alive_.set_keep_alive(enabled); }
    void key_typed() { keep_alive_.key_typed(); }

  private:
    EditFieldState& field(EthernetField which);
    void address_field_exit(int n);
    void attempt_connection(const std::function<void()>& attempt);
    void connect_and_wait(const std::string& address, int port);
    // Closes the link and puts the windows back to "disconnected". The operator's Disconnect
    // also marks the link as closed on purpose; a reconnection does not.
    void close_link(bool by_operator);
    void enable_window_controls(bool enabled);
    // Gives up the link after a socket error: closes it, tells the operator and fails the
    // reply that was awaited. A link that had been up stays closed until Connect from the menu.
    void give_up(bool was_connected, const char* message_if_never_up);
    void check_prompt();
    void changed();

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
    EthernetView view_;
    Observer observer_;
    // The connect event has been handled and no close has followed: the link had been up.
    bool link_was_up_ = false;
    std::uint64_t connections_made_ = 0;
};

}  // namespace quillon::link
