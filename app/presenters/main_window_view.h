#pragma once

#include <string>

#include "settings/branding.h"

namespace quillon::presenters {

// The small window "Information" that shows while a COM port is probed. It is not modal.
struct NoticeWindow {
    static constexpr const char* kInitialCaption = "Checking COM Ports Please wait....";

    bool visible = false;
    // The brand may give the window a caption of its own.
    std::string Caption = app::kDesignedInfoCaption;
    std::string Label1 = kInitialCaption;
};

struct CheckBoxState {
    bool checked = false;
    bool enabled = true;
};

struct MenuState {
    bool enabled = true;
    bool visible = true;
};

// What the main window "QuillonForm" shows of the link and of a transfer, by the names of
// its components. Built from the engine's events; the windows draw it.
struct MainWindowView {
    NoticeWindow InfoForm;
    std::string ComNumberLabel = "None";
    std::string ComBaudLabel = "38400";
    // "Use COM": never visible, but its ticking still runs its click handler.
    CheckBoxState ComCheckBox;
    // "RS232 Config": hidden while a file goes out, disabled while Ethernet is up.
    MenuState ConfigMenu;
    // "Communication" > "Ethernet" > "Connect": disabled while Ethernet is up.
    MenuState EnetConnect1;
    // Never enabled; ticked while the Ethernet link is up.
    CheckBoxState EthernetCheckBox{false, false};
    // "Ethernet": hidden while a file goes out; a unit found on a COM port disables it until
    // the operator chooses None.
    MenuState Ethernet1;
    // The terminal pane: an upload may close it to typing.
    struct {
        bool enabled = true;
    } AdTerminal1;
};

}  // namespace quillon::presenters
