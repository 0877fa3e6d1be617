/*
 * Keeps the pane's looks beside its screen model and reports changes of either through one
 * observer list. Screen changes arrive by the callback set in the constructor, and the setters
 * here call the same notifier.
 */
#include "terminal/terminal_pane.h"

namespace quillon::app {

TerminalPane::TerminalPane() {
    // The callback captures this, so the pane has to stay at one address; its deleted copy
    // operations ensure that.
    screen_.set_on_change([this] { changed(); });
}

void TerminalPane::VisibleMenuClick() {
    view_.visible = !view_.visible;
    view_.client_height =
        view_.visible ? TerminalView::kClientHeightShown : TerminalView::kClientHeightHidden;
    changed();
}

void TerminalPane::set_background_code(int code) {
    if (const auto entry = terminal_color_code(code)) {
        view_.background = entry->background;
        changed();
    }
}

void TerminalPane::set_text_code(int code) {
    if (const auto entry = terminal_color_code(code)) {
        view_.text = entry->text;
        changed();
    }
}

void TerminalPane::set_enabled(bool enabled) {
    // The main window passes the flag on at every redraw; only a change is news.
    if (view_.enabled == enabled) {
        return;
    }
    view_.enabled = enabled;
    changed();
}

void TerminalPane::apply(const Settings& settings) {
    // Toggles only when the wanted state differs, so applying the same settings twice changes
    // nothing; a value other than 1 counts as hidden.
    if (settings.TerminalVisible && (*settings.TerminalVisible == 1) != view_.visible) {
        VisibleMenuClick();
    }
    if (settings.TerminalBackColor) {
        set_background_code(*settings.TerminalBackColor);
    }
    if (settings.TerminalTextColor) {
        set_text_code(*settings.TerminalTextColor);
    }
}

int TerminalPane::add_observer(Observer observer) {
    // Ids are not reused, so a stale id cannot remove a later observer.
    observers_.emplace(next_observer_, std::move(observer));
    return next_observer_++;
}

void TerminalPane::changed() {
    for (const auto& [id, observer] : observers_) {
        observer();
    }
}

}  // namespace quillon::app
