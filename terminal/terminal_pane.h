#pragma once

#include <functional>
#include <map>
#include <optional>

#include "settings/settings.h"
#include "terminal/terminal_colors.h"
#include "terminal/terminal_screen.h"

namespace quillon::app {

// The terminal pane AdTerminal1 as the engine sees it: what it shows, and the looks that the
// "Terminal" menu and the settings file change. The window draws it.
struct TerminalView {
    static constexpr int kClientHeightShown = 420;
    static constexpr int kClientHeightHidden = 139;

    // The tick of "Terminal" > "Visible".
    bool visible = true;
    // The main window's client area height once "Visible" has been chosen; nothing while the
    // window keeps its designed height.
    std::optional<int> client_height;
    Rgb background = kTerminalBlack;
    Rgb text = kTerminalSilver;
    // A disabled pane takes no keys.
    bool enabled = true;
};

class TerminalPane {
  public:
    using Observer = std::function<void()>;

    // Shows what the unit sends once the active link has it as its terminal
    // (ActiveLink::set_terminal with screen()).
    TerminalPane();
    TerminalPane(const TerminalPane&) = delete;
    TerminalPane& operator=(const TerminalPane&) = delete;

    TerminalScreen& screen() { return screen_; }
    const TerminalScreen& screen() const { return screen_; }
    const TerminalView& view() const { return view_; }
    // Called after every change of the screen or the view, until removed.
    int add_observer(Observer observer);
    void remove_observer(int id) { observers_.erase(id); }

    // "Terminal" > "Visible": toggles the tick; the main window takes client_height.
    void VisibleMenuClick();
    // "Background Color" and the hidden "Text Color": a code 0 to 5; another code is ignored.
    void set_background_code(int code);
    void set_text_code(int code);
    // "Clear" and a double click on the pane.
    void Clear1Click() { screen_.clear(); }
    void AdTerminal1DblClick() { screen_.clear(); }
    void set_enabled(bool enabled);

    // Settings 20 to 22: 0 hides a shown pane and 1 shows a hidden one; the colour codes as
    // the menu items of the same codes.
    void apply(const Settings& settings);

  private:
    void changed();

    TerminalScreen screen_;
    TerminalView view_;
    std::map<int, Observer> observers_;
    int next_observer_ = 1;
};

}  // namespace quillon::app
