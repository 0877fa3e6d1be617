/*
 * Holds a fixed table of color codes, handed out whole or searched by number.
 */
#include "terminal/terminal_colors.h"

#include <array>

namespace quillon::app {

namespace {

constexpr std::array<TerminalColorCode, 6> kCodes{{
    {0, "Default", kTerminalBlack, kTerminalSilver},
    {1, "Black", {0, 0, 0}, {0, 0, 0}},
    {2, "Red", {255, 0, 0}, {255, 0, 0}},
    {3, "Green", {0, 128, 0}, {0, 128, 0}},
    {4, "Blue", {0, 0, 255}, {0, 0, 255}},
    {5, "White", {255, 255, 255}, {255, 255, 255}},
}};

}  // namespace

std::span<const TerminalColorCode> terminal_color_codes() {
    // The table has static storage, so the span stays valid after the call.
    return kCodes;
}

std::optional<TerminalColorCode> terminal_color_code(int code) {
    for (const TerminalColorCode& entry : kCodes) {
        if (entry.code == code) {
            return entry;
        }
    }
    // A code outside 0 to 5, such as 6 or -1, yields no entry.
    return std::nullopt;
}

}  // namespace quillon::app
