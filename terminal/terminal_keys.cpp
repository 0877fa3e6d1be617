/*
 * Sends each typed byte over the link and, while Ethernet is up, also writes it to the pane's own
 * screen.
 */
#include "terminal/terminal_keys.h"

namespace quillon::app {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

TerminalKeys::TerminalKeys(link::ActiveLink& link, link::KeepAlive& keep_alive, TerminalPane& pane)
    : link_(link), keep_alive_(keep_alive), pane_(pane) {}

void TerminalKeys::AdTerminal1KeyPress(std::uint8_t key) {
    if (!pane_.view().enabled) {
        return;
    }
    keep_alive_.key_typed();
    // This branch returns early, so a backspace typed with the serial port open gets no local echo
    // even when Ethernet is up too.
    if (key == kBackspace && link_.serial_open()) {
        static constexpr std::uint8_t kRubOut[] = {kBackspace, ' ', kBackspace};
        link_.send(kRubOut, link::SendPolicy::terminal_rub_out);
        return;
    }
    // The unit does not echo over the network: the pane shows the key itself.
    const bool echo = link_.ethernet_up();
    // The echo choice was taken before this call, so it rests on the link state at the moment of
    // typing.
    link_.send(std::span(&key, 1), link::SendPolicy::terminal_key);
    if (echo) {
        TerminalScreen& screen = pane_.screen();
        if (key == kCarriageReturn) {
            screen.WriteString("\r\n");
        } else {
            screen.WriteChar(static_cast<char>(key));
        }
    }
}

}  // namespace quillon::app
