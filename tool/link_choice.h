#pragma once

#include <array>
#include <string>
#include <utility>

#include "platform/serial_port.h"

namespace quillon::app {

// The link a front end opens at start.
struct LinkChoice {
    enum class Way {
        // The port the settings name, opened without asking for the unit.
        configured_port,
        // The configured port first, then COM1 to COM14, until the unit answers.
        search,
        // This serial device.
        device,
        // This address and TCP port.
        tcp,
    };

    static LinkChoice configured_port() { return LinkChoice(Way::configured_port); }
    // `open_configured_port_if_none_answers`: the desktop tool's manual mode, which then opens
    // the configured port all the same, for the operator to work with.
    static LinkChoice search(bool open_configured_port_if_none_answers = false) {
        LinkChoice choice(Way::search);
        choice.open_configured_port_if_none_answers = open_configured_port_if_none_answers;
        return choice;
    }
    static LinkChoice serial_device(std::string device) {
        LinkChoice choice(Way::device);
        choice.device = std::move(device);
        return choice;
    }
    static LinkChoice tcp(const std::array<int, 4>& address, int port) {
        LinkChoice choice(Way::tcp);
        choice.address = address;
        choice.port = port;
        return choice;
    }

    Way way;
    bool open_configured_port_if_none_answers = false;
    std::string device;
    std::array<int, 4> address{};
    int port = 0;

  private:
    explicit LinkChoice(Way chosen) : way(chosen) {}
};

// How the start went.
struct LinkAtStart {
    // The link is up: the serial port open or the socket connected. A search that no unit
    // answered leaves the last port it asked open.
    bool open = false;
    // The search: a unit answered (the port it answered on is open).
    bool unit_answered = false;
    // The COM number the settings name (or the search left chosen).
    int com_number = 0;
    // A serial device named: the system's answer to its open.
    platform::OpenResult opened;
};

}  // namespace quillon::app
