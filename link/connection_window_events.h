#pragma once

#include <string>

#include "link/ethernet_address.h"

namespace quillon::link {

// The parts of the entered address, in the order the operator fills them in.
enum class AddressPart { number_1, number_2, number_3, number_4, port };

// What the Ethernet connection tells the window in which the operator enters the unit's
// address, where a front end shows one. The engine keeps nothing of the window for it.
class ConnectionWindowEvents {
  public:
    virtual ~ConnectionWindowEvents() = default;

    virtual void window_shown(bool shown) = 0;
    // The address and Connect are locked while an attempt runs, and stay locked while the
    // link it made is up.
    virtual void connection_controls_enabled(bool enabled) = 0;
    // The window's own note: the PC's address, or nothing when it has none.
    virtual void note(const std::string& text) = 0;
    // The part the operator should type into next: the first number when the window opens,
    // else a part that was refused and must be corrected.
    virtual void entry_wanted(AddressPart part) = 0;
    // The address changed other than by the operator's typing: the settings file gave one,
    // or a front end connected to one of its own.
    virtual void address_entered(const EnteredAddress& address) = 0;
};

// Where the connection's window events go while no window is shown: quillon-cli's console
// and a rehearsal's transcript enter the address through the connection's own verbs.
class NoConnectionWindow final : public ConnectionWindowEvents {
  public:
    void window_shown(bool) override {}
    void connection_controls_enabled(bool) override {}
    void note(const std::string&) override {}
    void entry_wanted(AddressPart) override {}
    void address_entered(const EnteredAddress&) override {}
};

}  // namespace quillon::link
