#pragma once

#include <functional>
#include <string>

#include "link/com_port_names.h"
#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/link_kind.h"
#include "link/serial_line_lights.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "platform/serial_port.h"

namespace quillon::link {

struct SerialSelectionState {
    // The serial port's number: 1 as the port is placed, 0 after None.
    int port_number = 1;
    // The last COM port on which the unit answered; 0 means never.
    int last_com_port = 0;
    // The port of the settings file; 0 when none is configured.
    int ComPortNumber = 0;
    // "Use COM" is ticked: the unit is reached through a COM port.
    bool use_com = false;
};

// Finds the unit on a COM port and keeps the serial port on the operator's choice: the probe,
// the search over COM1 to COM14, the COM, None, Search and Baud menus, the fallback open.
class SerialPortSelection {
  public:
    static constexpr int kLastSearchedPort = 14;

    // `link_kind` is shared with the Ethernet connection.
    SerialPortSelection(platform::EventLoop& loop, platform::SerialPort& serial,
                        platform::Operator& op, CommandExchange& exchange, EngineEvents& events,
                        LinkKind& link_kind, ComPortNames names = ComPortNames());

    SerialSelectionState& state() { return state_; }
    const SerialSelectionState& state() const { return state_; }
    SerialLineLights& line_lights() { return lights_; }
    const ComPortNames& names() const { return names_; }

    // 1: the unit answered on COM n; 0: the port exists but the unit did not answer or the
    // port could not be opened; -1: there is no COM n.
    int check_com(int n);
    // 1 when the unit answered on one of COM1 to COM14, else -1.
    int process_com();
    // The search at start: the configured port first, then COM1 to COM14. True when the
    // unit answered.
    bool find_unit_at_start();
    void select_com(int n);
    void open_com();

    void choose_no_port();
    void search_all_ports();
    // Ticks or unticks "Use COM"; a change runs its click handler.
    void set_use_com(bool ticked);
    void use_com_changed();
    // The Baud menu: on an open port at once; nothing is probed.
    void set_baud_from_menu(int baud);
    // The settings file's line parameters; the Baud label follows.
    void set_line_settings(const platform::LineSettings& settings);
    platform::LineSettings line_settings() const { return serial_.line_settings(); }
    // A close first lets what was written leave; once `stop` answers true it need not wait.
    void set_close_stop(std::function<bool()> stop) { close_stop_ = std::move(stop); }
    // Lets what was written leave, then closes (link::close_serial).
    void close_port();

  private:
    platform::OpenResult set_port_number(int n);
    platform::OpenResult open_port();
    bool port_exists(int n) const;
    bool await_prompt(char prompt);
    int baud() const;

    platform::EventLoop& loop_;
    platform::SerialPort& serial_;
    platform::Operator& operator_;
    CommandExchange& exchange_;
    EngineEvents& events_;
    LinkKind& link_kind_;
    ComPortNames names_;
    SerialSelectionState state_;
    SerialLineLights lights_;
    std::function<bool()> close_stop_;
};

}  // namespace quillon::link
