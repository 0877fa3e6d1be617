#pragma once

#include <cstdint>

#include "link/active_link.h"
#include "link/keep_alive.h"
#include "terminal/terminal_pane.h"

namespace quillon::app {

// What a key typed in the terminal pane does. Over the serial link the byte goes to the port
// with no local echo, so the operator sees only what the unit echoes; a backspace goes out as
// backspace, space, backspace so that it erases on the unit's side. Over Ethernet the byte
// goes to the socket and is echoed into the pane at once, a carriage return as CR LF. With
// both links open a key goes out on both. Every key, even with no link open, silences the
// Ethernet keep-alive until the next script or Send File: the operator is talking to the unit.
class TerminalKeys {
  public:
    TerminalKeys(link::ActiveLink& link, link::KeepAlive& keep_alive, TerminalPane& pane);

    // One character typed while the pane has the focus; a disabled pane takes none.
    void AdTerminal1KeyPress(std::uint8_t key);

  private:
    link::ActiveLink& link_;
    link::KeepAlive& keep_alive_;
    TerminalPane& pane_;
};

}  // namespace quillon::app
