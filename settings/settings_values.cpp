/*
 * Converts setting text to numbers and strings; bad input gives 0 or an empty optional rather than
 * an exception. The numeric functions share scan_integer, which consumes from the front of a view,
 * so unit_address_in can read a number, check the dot and read on from the same view.
 */
#include "settings/settings_values.h"

#include <cctype>
#include <climits>

namespace quillon::app {

namespace {

bool is_white_space(char c) {
    // std::isspace is undefined for negative arguments other than EOF, hence the cast where char
    // is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// White space, an optional sign, then at least one digit; `rest` moves past what was taken.
// Saturates far outside every range the settings accept.
std::optional<long long> scan_integer(std::string_view& rest) {
    constexpr long long kSaturated = 1'000'000'000'000LL;
    std::size_t i = 0;
    while (i < rest.size() && is_white_space(rest[i])) {
        ++i;
    }
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    // Returning here leaves `rest` untouched, even if white space or a sign was passed.
    if (i >= rest.size() || !is_digit(rest[i])) {
        return std::nullopt;
    }
    long long value = 0;
    while (i < rest.size() && is_digit(rest[i])) {
        // Once value reaches 10^12, further digits are skipped but still consumed. The last step
        // gives at most 9,999,999,999,999, so the multiplication cannot overflow.
        if (value < kSaturated) {
            value = value * 10 + (rest[i] - '0');
        }
        ++i;
    }
    rest.remove_prefix(i);
    return negative ? -value : value;
}

int clamp_to_int(long long value) {
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

}  // namespace

int leading_number(std::string_view text) {
    const auto value = scan_integer(text);
    return value ? clamp_to_int(*value) : 0;
}

std::string_view trimmed(std::string_view value) {
    const auto first = value.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : value.substr(first);
}

std::optional<int> com_number_in(std::string_view value) {
    const auto digit = value.find_first_of("123456789");
    if (digit == std::string_view::npos) {
        return std::nullopt;
    }
    return leading_number(value.substr(digit));
}

std::string folded_run_mode(std::string_view value) {
    std::string folded;
    for (char c : value) {
        if (c != ' ') {
            folded.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return folded;
}

std::optional<std::array<int, 4>> unit_address_in(std::string_view value) {
    std::array<int, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0) {
            // "10 .2.3.4" fails here, because scan_integer skips white space before a number but
            // not after it; "1.2.3" fails at i = 3 on an empty view.
            if (value.empty() || value.front() != '.') {
                return std::nullopt;
            }
            value.remove_prefix(1);
        }
        const auto number = scan_integer(value);
        if (!number || *number < 0 || *number > 255) {
            return std::nullopt;
        }
        octets[i] = static_cast<int>(*number);
    }
    return octets;
}

std::optional<int> unit_port_in(std::string_view value) {
    const auto number = scan_integer(value);
    if (!number || *number < 0 || *number > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

}  // namespace quillon::app
