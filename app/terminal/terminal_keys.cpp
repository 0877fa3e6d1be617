/*
 * Passes one typed byte on to the links. A disabled pane drops the key; otherwise the keep-alive
 * hears of it before anything is sent. Apart from a backspace on an open serial port, the byte
 * then goes to a connected socket, with an echo on the pane's own screen, and after that to the
 * serial port if it is open.
 */
#include "app/terminal/terminal_keys.h"

namespace quillon::app {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kDelete = 127;

}  // namespace

TerminalKeys::TerminalKeys(platform::SerialPort& serial, platform::ClientSocket& socket,
                           link::KeepAlive& keep_alive, TerminalPane& pane)
    : serial_(serial), socket_(socket), keep_alive_(keep_alive), pane_(pane) {}

void TerminalKeys::AdTerminal1KeyPress(std::uint8_t key) {
    if (!pane_.view().enabled) {
        return;
    }
    keep_alive_.key_typed();
    if (key == kBackspace && serial_.is_open()) {
        static constexpr std::uint8_t kRubOut[] = {kBackspace, ' ', kBackspace};
        serial_.write(kRubOut);
        return;
    }
    if (socket_.is_connected()) {
        send_to_socket(key);
        TerminalScreen& screen = pane_.screen();
        // The echo of Enter is written as CR LF, while the links get the single byte 13. Keys sent
        // over the serial port alone get no echo here.
        if (key == kCarriageReturn) {
            screen.WriteString("\r\n");
        } else {
            screen.WriteChar(static_cast<char>(key));
        }
    }
    transmit(key);
}

void TerminalKeys::transmit(std::uint8_t key) {
    if (!serial_.is_open()) {
        return;
    }
    const std::uint8_t byte = key == kBackspace ? kDelete : key;
    serial_.write(std::span(&byte, 1));
}

void TerminalKeys::send_to_socket(std::uint8_t key) {
    // One more try when the socket did not take the byte; its second answer is not examined.
    if (socket_.send(std::span(&key, 1)) != 1) {
        socket_.send(std::span(&key, 1));
    }
}

}  // namespace quillon::app
