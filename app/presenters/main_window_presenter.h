#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/presenters/main_window_helpers.h"
#include "app/presenters/main_window_view.h"
#include "link/engine_events.h"

namespace quillon::presenters {

// Turns the engine's events into what the main window "QuillonForm" does with them and into
// the state it draws.
class MainWindowPresenter : public link::EngineEvents {
  public:
    explicit MainWindowPresenter(MainWindowHelpers& window) : window_(window) {}

    const MainWindowView& view() const { return view_; }
    // The brand's caption of the window "Information".
    void set_notice_caption(std::string caption);
    // Called after every change of the view, also inside waits.
    void set_observer(std::function<void()> observer) { observer_ = std::move(observer); }

    void status(const std::string& text) override;
    void runs_enabled(bool enabled) override;
    void busy(bool busy) override;
    void terminal_cleared() override;
    void terminal_focus_wanted() override;
    void link_closed() override;
    void serial_selection_started() override;
    void link_changes_allowed(bool allowed) override;
    void typing_allowed(bool allowed) override;
    void port_probe_started(int com_number, int baud) override;
    void port_probe_ended() override;
    void com_port_shown(int com_number) override;
    void baud_shown(int baud) override;
    void use_com_ticked(bool ticked) override;
    void use_com_locked() override;
    void ethernet_allowed(bool allowed) override;
    void ethernet_up(bool up) override;
    void link_choice_allowed(bool allowed) override;

  private:
    void changed();

    MainWindowHelpers& window_;
    MainWindowView view_;
    std::function<void()> observer_;
};

}  // namespace quillon::presenters
