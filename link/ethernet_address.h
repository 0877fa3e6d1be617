#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_interface.h"

namespace quillon::link {

// The unit's address until the settings file gives one: an address of the range kept for
// documentation (192.0.2.0/24), so that a forgotten default reaches nobody's machine by
// chance and is plainly a placeholder to replace.
inline constexpr std::array<int, 4> kDefaultUnitAddress{192, 0, 2, 10};
inline constexpr int kDefaultUnitPort = 3000;
inline constexpr int kHighestPort = 65535;

// The unit's address as the operator entered it, or as the settings file or a front end gave
// it: the four numbers and the port as texts, checked only when they are used, so that a
// refused number stays as typed for the operator to correct.
struct EnteredAddress {
    std::array<std::string, 4> numbers{
        std::to_string(kDefaultUnitAddress[0]), std::to_string(kDefaultUnitAddress[1]),
        std::to_string(kDefaultUnitAddress[2]), std::to_string(kDefaultUnitAddress[3])};
    std::string port = std::to_string(kDefaultUnitPort);

    bool operator==(const EnteredAddress&) const = default;
};

// The operator's text as a whole decimal number: an optional sign and at least one digit,
// nothing else (no blanks). Numbers too large for an int come back as the int's limit,
// which every range check refuses.
std::optional<int> whole_number(std::string_view text);

// The connection address from the four address field texts: each must be a whole number
// from 0 to 255. The numbers are written back in plain decimal, so "010" means 10 and can
// never be read as an octal 8 by the system's address parser.
std::optional<std::string> unit_address(const std::array<std::string, 4>& fields);

// The PC's own address for the connection window: the first IPv4 address, in the platform's
// order, of an interface that is up and is not a loopback interface, leaving out 127.x.x.x
// addresses. Nothing when there is none.
std::optional<std::string> choose_local_ipv4(
    const std::vector<platform::LocalInterface>& interfaces);

}  // namespace quillon::link
