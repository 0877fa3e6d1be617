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
};

}  // namespace quillon::link
