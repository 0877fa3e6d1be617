#include "app/presenters/main_window_presenter.h"

namespace quillon::presenters {

void MainWindowPresenter::status(const std::string& text) {
    window_.set_status(text);
}

void MainWindowPresenter::runs_enabled(bool enabled) {
    if (enabled) {
        window_.enable_btns();
    } else {
        window_.disable_btns();
    }
}

void MainWindowPresenter::busy(bool busy) {
    window_.show_hourglass(busy);
}

void MainWindowPresenter::terminal_cleared() {
    window_.clear_terminal();
}

void MainWindowPresenter::terminal_focus_wanted() {
    window_.focus_terminal();
}

void MainWindowPresenter::link_closed() {
    window_.hide_progress_window();
}

void MainWindowPresenter::serial_selection_started() {
    window_.hide_ethernet_window();
}

}  // namespace quillon::presenters
