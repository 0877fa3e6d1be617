/*
 * Sorts the engine's events into two kinds. Momentary actions, such as the status line, buttons,
 * hourglass and focus, are passed straight to the window and leave no trace here. Lasting state is
 * written into the view, after which changed() tells the observer to draw it.
 */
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

void MainWindowPresenter::ethernet_up(bool up) {
    view_.EthernetCheckBox.checked = up;
    changed();
}

void MainWindowPresenter::link_choice_allowed(bool allowed) {
    // This greys the menus out, while link_changes_allowed hides them. The flags are separate, so
    // a menu shown again after an upload is still disabled if Ethernet is up.
    view_.ConfigMenu.enabled = allowed;
    view_.EnetConnect1.enabled = allowed;
    changed();
}

void MainWindowPresenter::changed() {
    // Events may come before an observer is set; calling an empty std::function would throw.
    if (observer_) {
        observer_();
    }
}

void MainWindowPresenter::set_notice_caption(std::string caption) {
    view_.InfoForm.Caption = std::move(caption);
    changed();
}

void MainWindowPresenter::link_changes_allowed(bool allowed) {
    view_.ConfigMenu.visible = allowed;
    view_.Ethernet1.visible = allowed;
    changed();
}

void MainWindowPresenter::typing_allowed(bool allowed) {
    view_.AdTerminal1.enabled = allowed;
    changed();
}

void MainWindowPresenter::port_probe_started(int com_number, int baud) {
    // The text is complete before the window becomes visible, and one notification covers both.
    view_.InfoForm.Label1 = "Checking COM Port " + std::to_string(com_number) + ", Baud " +
                            std::to_string(baud) + ". Please wait....";
    view_.InfoForm.visible = true;
    changed();
}

void MainWindowPresenter::port_probe_ended() {
    view_.InfoForm.visible = false;
    changed();
}

void MainWindowPresenter::com_port_shown(int com_number) {
    // Port 0 means that no port is selected.
    view_.ComNumberLabel = com_number == 0 ? "None" : std::to_string(com_number);
    changed();
}

void MainWindowPresenter::baud_shown(int baud) {
    view_.ComBaudLabel = std::to_string(baud);
    changed();
}

void MainWindowPresenter::use_com_ticked(bool ticked) {
    view_.ComCheckBox.checked = ticked;
    changed();
}

void MainWindowPresenter::use_com_locked() {
    // One way: no other event in this class enables the box again.
    view_.ComCheckBox.enabled = false;
    changed();
}

void MainWindowPresenter::ethernet_allowed(bool allowed) {
    view_.Ethernet1.enabled = allowed;
    changed();
}

}  // namespace quillon::presenters
