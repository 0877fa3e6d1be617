#pragma once

#include <string>
#include <vector>

namespace quillon::platform {

// One network interface of the PC, as the system reports it.
struct LocalInterface {
    bool up = false;
    bool loopback = false;
    std::vector<std::string> ipv4_addresses;  // dotted decimal
};

}  // namespace quillon::platform
