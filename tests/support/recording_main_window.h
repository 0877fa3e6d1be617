#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/presenters/main_window_helpers.h"
#include "app/presenters/main_window_presenter.h"

namespace quillon::sim {

// The main window as the engine's events reach it through its presenter: the presenter's
// view holds what the window would draw, and what the window was asked to do is written down.
class RecordingMainWindow : public presenters::MainWindowHelpers,
                            public presenters::MainWindowPresenter {
  public:
    RecordingMainWindow() : MainWindowPresenter(static_cast<MainWindowHelpers&>(*this)) {}

    std::vector<std::string> statuses;
    std::optional<bool> buttons_enabled;  // nothing until told either way
    int enabled = 0;
    int disabled = 0;
    std::vector<bool> hourglass;  // every change of the cursor, in order
    int terminal_clears = 0;
    int focused = 0;
    int progress_hides = 0;
    int ethernet_hides = 0;

    std::string last_status() const { return statuses.empty() ? std::string{} : statuses.back(); }
    bool hourglass_shown() const { return !hourglass.empty() && hourglass.back(); }

    void set_status(const std::string& text) override { statuses.push_back(text); }
    void enable_btns() override {
        buttons_enabled = true;
        ++enabled;
    }
    void disable_btns() override {
        buttons_enabled = false;
        ++disabled;
    }
    void show_hourglass(bool busy) override { hourglass.push_back(busy); }
    void clear_terminal() override { ++terminal_clears; }
    void focus_terminal() override { ++focused; }
    void hide_progress_window() override { ++progress_hides; }
    void hide_ethernet_window() override { ++ethernet_hides; }
};

}  // namespace quillon::sim
