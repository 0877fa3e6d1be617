#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::app {

// How the settings file's values are turned into numbers and texts. A value is the text
// after a line's first "=".

// Skips leading white space, takes an optional sign and the decimal digits up to the first
// other character; no digits give 0. Beyond the range of int it saturates, so a huge number
// is refused by any range check rather than wrapping into an accepted one.
int leading_number(std::string_view text);

// Drops the spaces (not tabs) at the start; trailing blanks stay.
std::string_view trimmed(std::string_view value);

// The first digit 1 to 9 and the number from there: "COM10" is 10, "05" is 5; nothing when
// there is no such digit ("COM0").
std::optional<int> com_number_in(std::string_view value);

// Upper-cased with every space dropped: " auto matic" becomes "AUTOMATIC".
std::string folded_run_mode(std::string_view value);

// Four decimal numbers separated by single dots, each 0 to 255 and optionally preceded by
// white space and a sign; text after the fourth number is ignored.
std::optional<std::array<int, 4>> unit_address_in(std::string_view value);

// One decimal number 0 to 65535 after optional white space and a sign; text after it is
// ignored.
std::optional<int> unit_port_in(std::string_view value);

}  // namespace quillon::app
