#pragma once

#include <ostream>
#include <string>

#include "app/presenters/main_window_helpers.h"

namespace quillon::cli {

// The main window's status line on a console: every status text is a "status: " line.
// Buttons, cursor and panes have no console form.
class ConsoleWindow : public presenters::MainWindowHelpers {
  public:
    explicit ConsoleWindow(std::ostream& out) : out_(out) {}

    const std::string& last_status() const { return last_status_; }

    void set_status(const std::string& text) override {
        last_status_ = text;
        out_ << "status: " << text << '\n' << std::flush;
    }
    void enable_btns() override {}
    void disable_btns() override {}
    void show_hourglass(bool) override {}
    void clear_terminal() override {}
    void focus_terminal() override {}
    void hide_progress_window() override {}
    void hide_ethernet_window() override {}

  private:
    std::ostream& out_;
    std::string last_status_;
};

}  // namespace quillon::cli
