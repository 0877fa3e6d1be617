#pragma once

#include <string>

#include "app/presenters/main_window_helpers.h"

namespace quillon::presenters {

// A front end whose only part of the main window is the status line, as a console or a
// transcript: buttons, cursor and panes have no form there.
class StatusLineOnly : public MainWindowHelpers {
  public:
    const std::string& last_status() const { return last_status_; }

    void set_status(const std::string& text) final {
        last_status_ = text;
        show_status(text);
    }
    void enable_btns() final {}
    void disable_btns() final {}
    void show_hourglass(bool) final {}
    void clear_terminal() final {}
    void focus_terminal() final {}
    void hide_progress_window() final {}
    void hide_ethernet_window() final {}

  protected:
    virtual void show_status(const std::string& text) = 0;

  private:
    std::string last_status_;
};

}  // namespace quillon::presenters
