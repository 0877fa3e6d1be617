#pragma once

namespace quillon::upload {

// What the main window shows differently while a file goes out: the menus that would change
// the link are hidden, and the terminal pane may be closed to typing. The engine writes it;
// the windows observe it and draw it.
struct TransferView {
    struct MenuItem {
        bool visible = true;
    };
    struct Terminal {
        bool enabled = true;
    };

    // "RS232 Config"
    MenuItem ConfigMenu;
    // "Ethernet"
    MenuItem Ethernet1;
    Terminal AdTerminal1;
};

}  // namespace quillon::upload
