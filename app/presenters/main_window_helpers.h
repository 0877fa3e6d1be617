#pragma once

#include <string>

namespace quillon::presenters {

// What the main window "QuillonForm" does when the engine reports: the status line, the two
// buttons that start a script or an upload, the cursor and the terminal pane. The desktop
// window, quillon-cli's console and a rehearsal's transcript implement it.
class MainWindowHelpers {
  public:
    virtual ~MainWindowHelpers() = default;

    // Replaces the status line; a single blank clears it.
    virtual void set_status(const std::string& text) = 0;
    // The buttons "Open script file to read and upload" and "Upload"; enabling also gives
    // the terminal pane the keyboard focus.
    virtual void enable_btns() = 0;
    virtual void disable_btns() = 0;
    // The hourglass while a search or selection runs, the arrow otherwise.
    virtual void show_hourglass(bool busy) = 0;
    virtual void clear_terminal() = 0;
    // A failure to take the focus is of no consequence.
    virtual void focus_terminal() = 0;
    virtual void hide_progress_window() = 0;
    // Hides the Ethernet connection window when it is visible.
    virtual void hide_ethernet_window() = 0;
};

}  // namespace quillon::presenters
