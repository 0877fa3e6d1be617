#pragma once

#include <string>

namespace quillon::link {

// Everything the engine tells whoever shows it to the operator: the desktop windows, the
// console of quillon-cli, a rehearsal's transcript. The engine keeps no state for them; a
// presenter turns these events into what each front end draws.
class EngineEvents {
  public:
    virtual ~EngineEvents() = default;

    // The status line's new text; a single blank clears it.
    virtual void status(const std::string& text) = 0;
    // Whether the operator may start a script or an upload now.
    virtual void runs_enabled(bool enabled) = 0;
    // A search, a selection or a connection runs (true) or has ended (false).
    virtual void busy(bool busy) = 0;
    // What the terminal pane shows belongs to a link that is gone or new.
    virtual void terminal_cleared() = 0;
    // The operator's keys should go to the unit now; nothing depends on it happening.
    virtual void terminal_focus_wanted() = 0;
    // The link has been closed: a transfer's progress no longer applies.
    virtual void link_closed() = 0;
    // A COM port is being chosen: a connection by Ethernet is no longer being set up.
    virtual void serial_selection_started() = 0;

    // A file goes out (false) or has gone (true): nothing may change the link meanwhile.
    virtual void link_changes_allowed(bool allowed) = 0;
    // Whether what the operator types reaches the unit; an upload may close it meanwhile.
    virtual void typing_allowed(bool allowed) = 0;

    // COM `com_number` is being asked for the unit's prompt at `baud`; it is not modal.
    virtual void port_probe_started(int com_number, int baud) = 0;
    virtual void port_probe_ended() = 0;
    // The COM port the operator's keystrokes go to; 0 when none is.
    virtual void com_port_shown(int com_number) = 0;
    virtual void baud_shown(int baud) = 0;
    // "Use COM", ticked while the unit is reached through a COM port.
    virtual void use_com_ticked(bool ticked) = 0;
    // The operator may no longer change "Use COM": a search found the unit.
    virtual void use_com_locked() = 0;
    // Whether the link may be made by Ethernet: not once a unit answered on a COM port, until
    // the operator chooses None.
    virtual void ethernet_allowed(bool allowed) = 0;
    // The Ethernet link is up (true) or not.
    virtual void ethernet_up(bool up) = 0;
    // Whether the operator may choose a link: not while one made by Ethernet is up.
    virtual void link_choice_allowed(bool allowed) = 0;
};

}  // namespace quillon::link
