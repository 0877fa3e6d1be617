#pragma once

#include <array>
#include <string>
#include <utility>

#include "settings/branding.h"

namespace quillon::presenters {

struct EditFieldState {
    std::string Text;
    bool enabled = true;
};

struct ButtonState {
    std::string Caption;
    bool enabled = true;
    bool visible = true;
};

// The connection window's fields that can hold the keyboard focus.
enum class EthernetField { none, IPEdit1, IPEdit2, IPEdit3, IPEdit4, PortNumberTxEdit };

// What the connection window "ClientSocketForm" shows, by the names of its components. Built
// from the Ethernet connection's events, except the fields' texts, which the operator types;
// the desktop window draws it.
struct EthernetView {
    static constexpr std::size_t kAddressFieldMax = 3;
    static constexpr std::size_t kPortFieldMax = 5;

    bool visible = false;
    // The brand may give the window a caption of its own.
    std::string Caption = app::kDesignedEthernetCaption;
    std::string Label6 = "IP Address";
    std::string Label7 = "Port ";
    EditFieldState IPEdit1;
    EditFieldState IPEdit2;
    EditFieldState IPEdit3;
    EditFieldState IPEdit4;
    EditFieldState PortNumberTxEdit;
    ButtonState ConnectButton{"Connect "};
    // Never shown: the connection is closed from the menu.
    ButtonState DisconnectButton{"Disconnect ", true, false};
    std::string EnetStatusBar;
    EthernetField focus = EthernetField::none;

    // n from 1 to 4.
    EditFieldState& ip_edit(int n) {
        return const_cast<EditFieldState&>(std::as_const(*this).ip_edit(n));
    }
    const EditFieldState& ip_edit(int n) const {
        const std::array<const EditFieldState*, 4> fields{&IPEdit1, &IPEdit2, &IPEdit3, &IPEdit4};
        return *fields.at(static_cast<std::size_t>(n - 1));
    }
    std::array<std::string, 4> address_texts() const {
        return {IPEdit1.Text, IPEdit2.Text, IPEdit3.Text, IPEdit4.Text};
    }
};

}  // namespace quillon::presenters
