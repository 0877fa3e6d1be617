#pragma once

#include <string>

namespace quillon::link {

// The small window "Information" that shows while a COM port is probed. It is not modal.
struct NoticeWindow {
    static constexpr const char* kInitialCaption = "Checking COM Ports Please wait....";

    bool visible = false;
    // The brand may give the window a caption of its own.
    std::string Caption = "Information";
    std::string Label1 = kInitialCaption;
};

struct CheckBoxState {
    bool checked = false;
    bool enabled = true;
};

struct MenuItemState {
    bool enabled = true;
};

// The four lights of the RS-232 group. While monitoring is off they stay unlit.
struct LineStatusLights {
    bool monitoring = false;
    bool CTS = false;
    bool DCD = false;
    bool RXD = false;
    bool TXD = false;
};

// What the main window shows of the serial link. The engine writes it; the desktop window
// and the command-line front end read it and draw it.
struct SerialView {
    NoticeWindow InfoForm;
    std::string ComNumberLabel = "None";
    std::string ComBaudLabel = "38400";
    // "Use COM": never visible, but its ticking still runs its click handler.
    CheckBoxState ComCheckBox;
    // The main menu's "Ethernet": a unit found on a COM port closes the way to Ethernet
    // until the operator chooses None.
    MenuItemState Ethernet1;
    LineStatusLights lights;
};

}  // namespace quillon::link
