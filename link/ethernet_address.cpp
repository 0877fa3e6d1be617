/*
 * Checks typed address texts and picks the PC's own IPv4 address, keeping no state; an empty
 * optional reports failure, and unit_address parses each field through whole_number.
 */
#include "link/ethernet_address.h"

#include <limits>

namespace quillon::link {

std::optional<int> whole_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr long long kLimit = std::numeric_limits<int>::max();
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Past the limit the value stops growing, at 21474836479 at most, so a long digit string
        // cannot overflow, while later characters are still checked.
        if (value <= kLimit) {
            value = value * 10 + (c - '0');
        }
    }
    if (value > kLimit) {
        value = kLimit;
    }
    // The clamp precedes the sign, so "-2147483648" gives -2147483647.
    return static_cast<int>(negative ? -value : value);
}

std::optional<std::string> unit_address(const std::array<std::string, 4>& fields) {
    std::string address;
    for (const std::string& field : fields) {
        const auto number = whole_number(field);
        if (!number || *number < 0 || *number > 255) {
            return std::nullopt;
        }
        if (!address.empty()) {
            address += '.';
        }
        // Writing the parsed number drops signs and leading zeros: "+7" becomes "7".
        address += std::to_string(*number);
    }
    return address;
}

std::optional<std::string> choose_local_ipv4(
    const std::vector<platform::LocalInterface>& interfaces) {
    for (const platform::LocalInterface& candidate : interfaces) {
        if (!candidate.up || candidate.loopback) {
            continue;
        }
        for (const std::string& address : candidate.ipv4_addresses) {
            // An interface with only such addresses yields nothing, and the search moves on.
            if (!address.starts_with("127.")) {
                return address;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillon::link
