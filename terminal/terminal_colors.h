#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quillon::app {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// One colour code of the "Terminal" menu and of the settings file: 0 is "Default", a black
// background with silver text; 1 to 5 give background and text the same colour.
struct TerminalColorCode {
    int code;
    const char* caption;
    Rgb background;
    Rgb text;
};

inline constexpr Rgb kTerminalBlack{0, 0, 0};
inline constexpr Rgb kTerminalSilver{192, 192, 192};

std::span<const TerminalColorCode> terminal_color_codes();
// Nothing for a code outside 0 to 5.
std::optional<TerminalColorCode> terminal_color_code(int code);

}  // namespace quillon::app
