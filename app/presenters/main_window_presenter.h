#pragma once

#include <string>

#include "app/presenters/main_window_helpers.h"
#include "link/engine_events.h"

namespace quillon::presenters {

// Turns the engine's events into what the main window "QuillonForm" does with them.
class MainWindowPresenter : public link::EngineEvents {
  public:
    explicit MainWindowPresenter(MainWindowHelpers& window) : window_(window) {}

    void status(const std::string& text) override;
    void runs_enabled(bool enabled) override;
    void busy(bool busy) override;
    void terminal_cleared() override;
    void terminal_focus_wanted() override;
    void link_closed() override;
    void serial_selection_started() override;

  private:
    MainWindowHelpers& window_;
};

}  // namespace quillon::presenters
