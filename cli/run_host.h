#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices.h"

namespace quillon::cli {

// What a run of a script takes from the system it runs on. The run itself (cli_run.cpp) is
// the same everywhere; each system's front end fills this in (Qt's, Win32's).
struct RunHost {
    // The machine's devices.
    std::function<std::unique_ptr<platform::Devices>()> make_devices;
    // The IPv4 address of an address or a host name, as the four numbers the connection
    // window's fields take; nothing when it has none.
    std::function<std::optional<std::array<std::uint8_t, 4>>(const std::string& host)> ipv4_of;
};

}  // namespace quillon::cli
