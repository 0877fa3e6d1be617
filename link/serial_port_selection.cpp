#include "link/serial_port_selection.h"

#include <utility>

#include "link/serial_close.h"

namespace quillon::link {

namespace {

constexpr const char* kCannotReachThruCom =
    "Unable to open Hardware thru COM ports. Select new COM port/check RS232 connection before "
    "proceeding";
constexpr const char* kNoPortConfigured =
    "Unable to open Hardware through COM ports. Select new COM port before proceeding";
constexpr const char* kFallbackOpen =
    "Error opening Hardware via COM ports. Select new COM port/check RS232 connection before "
    "proceeding";
constexpr const char* kCheckBoxFoundNoPort =
    "Unable to use Com Ports. Please make sure no one else is using the Hardware thru the Com "
    "Ports";

}  // namespace

SerialPortSelection::SerialPortSelection(platform::EventLoop& loop, platform::SerialPort& serial,
                                         platform::Operator& op, CommandExchange& exchange,
                                         EngineEvents& events, LinkKind& link_kind,
                                         ComPortNames names)
    : loop_(loop),
      serial_(serial),
      operator_(op),
      exchange_(exchange),
      events_(events),
      link_kind_(link_kind),
      names_(std::move(names)),
      lights_(serial) {}

bool SerialPortSelection::port_exists(int n) const {
    return com_port_exists(serial_, names_, n);
}

int SerialPortSelection::baud() const {
    return serial_.line_settings().baud;
}

platform::OpenResult SerialPortSelection::open_port() {
    const auto device = names_.device(state_.port_number);
    if (!device) {
        return {false, false, "no COM port is chosen"};
    }
    if (serial_.is_open()) {
        close_port();  // the open would close it at once
    }
    return serial_.open(*device);
}

void SerialPortSelection::close_port() {
    close_serial(serial_, loop_, close_stop_);
}

platform::OpenResult SerialPortSelection::set_port_number(int n) {
    // Choosing the number the port already has leaves an open port alone.
    if (n == state_.port_number) {
        return {true, false, {}};
    }
    state_.port_number = n;
    if (!serial_.is_open()) {
        return {true, false, {}};
    }
    close_port();
    return open_port();
}

bool SerialPortSelection::await_prompt(char prompt) {
    exchange_.set_prompt_char(prompt);
    return exchange_.await_prompt("\r");
}

int SerialPortSelection::check_com(int n) {
    if (!port_exists(n)) {
        return -1;
    }
    const std::string number = std::to_string(n);
    events_.port_probe_started(n, baud());
    loop_.pump();

    auto opened = set_port_number(n);
    if (opened.ok && !serial_.is_open()) {
        opened = open_port();
    }
    if (!opened.ok) {
        operator_.message("Note: COM Port #" + number +
                          " is not responding/being used by other applications.");
        close_port();
    }

    const auto& exchange = exchange_.state();
    bool answered = false;
    if (const CommandExchange::ProbingScope probing(exchange_); serial_.is_open()) {
        answered = await_prompt(exchange.PromptChar1);
        // A port that vanished during the first wait must not be asked again: with no serial
        // link the exchange would turn to Ethernet.
        if (!answered && serial_.is_open()) {
            answered = await_prompt(exchange.PromptChar2);
        }
        if (!serial_.is_open()) {
            operator_.message("Note: COM Port #" + number + " is not responding.");
            answered = false;
        }
    }

    int result = 0;
    if (answered) {
        events_.status("Established communication on COM " + number);
        events_.com_port_shown(n);
        state_.last_com_port = n;
        link_kind_ = LinkKind::serial;
        events_.baud_shown(baud());
        events_.ethernet_allowed(false);
        result = 1;
    }
    events_.port_probe_ended();
    loop_.pump();
    return result;
}

bool SerialPortSelection::find_unit_at_start() {
    const int configured = state_.ComPortNumber;
    return (configured != 0 && check_com(configured) == 1) || process_com() == 1;
}

int SerialPortSelection::process_com() {
    events_.busy(true);
    int result = 0;
    for (int n = 1; result <= 0 && n <= kLastSearchedPort; ++n) {
        result = check_com(n);
    }
    if (result > 0) {
        set_use_com(true);
        events_.busy(false);
        return 1;
    }
    events_.busy(false);
    return -1;
}

void SerialPortSelection::search_all_ports() {
    if (process_com() == -1) {
        open_com();
        return;
    }
    events_.use_com_locked();
    lights_.set_monitoring(true);
    events_.runs_enabled(true);
}

void SerialPortSelection::select_com(int n) {
    const std::string number = std::to_string(n);
    events_.busy(true);
    events_.serial_selection_started();
    events_.status("Checking COM " + number + ".... Please wait.... ");
    const int rc = check_com(n);
    if (rc > 0) {
        events_.status("Established communication on COM " + number);
        events_.terminal_cleared();
        set_use_com(true);
        lights_.set_monitoring(true);
        events_.runs_enabled(true);
    } else {
        events_.status(kCannotReachThruCom);
        operator_.message("Error! Cannot establish communication using COM " + number +
                          ". Please check RS232 connection");
        if (rc == 0) {
            // The port is there: the operator can still work with it through the terminal.
            lights_.set_monitoring(true);
            events_.runs_enabled(true);
        } else {
            events_.runs_enabled(false);
        }
    }
    events_.com_port_shown(rc == -1 ? 0 : state_.port_number);
    events_.busy(false);
}

void SerialPortSelection::choose_no_port() {
    events_.status(state_.last_com_port > 0
                       ? "Note: Last successful COM port used is: " +
                             std::to_string(state_.last_com_port)
                       : std::string("Note: Last successful COM port used is: Never"));
    close_port();
    state_.port_number = 0;
    events_.com_port_shown(0);
    events_.ethernet_allowed(true);
    events_.runs_enabled(false);
    events_.link_closed();
    events_.busy(false);
}

void SerialPortSelection::open_com() {
    if (state_.ComPortNumber < 1) {
        // A search leaves the last port it probed open: with no port to fall back on, the
        // window says that none is open, and none may be, or the terminal pane would go on
        // showing a unit that never answered.
        close_port();
        events_.status(kNoPortConfigured);
        events_.runs_enabled(false);
        return;
    }
    // The status line keeps this also when the port then opens: no unit answered on it.
    events_.status(kFallbackOpen);
    if (port_exists(state_.ComPortNumber)) {
        if (!set_port_number(state_.ComPortNumber).ok) {
            close_port();
        }
    }
    if (!serial_.is_open() && !open_port().ok) {
        close_port();
    }
    // Also when a search left the port open and it has just moved to the configured number:
    // the label names the port the operator's keystrokes go to.
    if (serial_.is_open()) {
        events_.com_port_shown(state_.port_number);
    }
    events_.runs_enabled(false);
    lights_.set_monitoring(false);
}

void SerialPortSelection::set_use_com(bool ticked) {
    if (state_.use_com == ticked) {
        return;
    }
    state_.use_com = ticked;
    events_.use_com_ticked(ticked);
    use_com_changed();
}

void SerialPortSelection::use_com_changed() {
    if (!state_.use_com) {
        if (serial_.is_open()) {
            close_port();
        }
        return;
    }
    if (!serial_.is_open() && process_com() == -1) {
        // Unticking runs this handler again, which closes a port the search left open.
        set_use_com(false);
        operator_.message(kCheckBoxFoundNoPort);
    }
}

void SerialPortSelection::set_baud_from_menu(int baud) {
    auto settings = serial_.line_settings();
    settings.baud = baud;
    set_line_settings(settings);
}

void SerialPortSelection::set_line_settings(const platform::LineSettings& settings) {
    serial_.set_line_settings(settings);
    events_.baud_shown(baud());
}

}  // namespace quillon::link
