#pragma once

#include <array>

namespace quillon::presenters {

// The items of "Communication" > "RS232 Config": object name, caption and what they select.
// The front ends build their menus from these tables.
struct ComMenuItem {
    const char* name;
    const char* caption;
    int com_number;
};

inline constexpr std::array<ComMenuItem, 16> kComMenuItems{{
    {"COM1Menu", "COM1", 1},
    {"COM2Menu", "COM2", 2},
    {"COM31", "COM3", 3},
    {"COM32", "COM4", 4},
    {"COM33", "COM5", 5},
    {"COM34", "COM6", 6},
    {"COM35", "COM7", 7},
    {"COM36", "COM8", 8},
    {"COM91", "COM9", 9},
    {"COM101", "COM10", 10},
    {"COM111", "COM11", 11},
    {"COM121", "COM12", 12},
    {"COM131", "COM13", 13},
    {"COM141", "COM14", 14},
    {"COM151", "COM15", 15},
    {"COM161", "COM16", 16},
}};

struct BaudMenuItem {
    const char* name;
    const char* caption;
    int baud;
};

// No 4800 here, although the settings file accepts it.
inline constexpr std::array<BaudMenuItem, 7> kBaudMenuItems{{
    {"N12001", "1200", 1200},
    {"N24001", "2400", 2400},
    {"N96001", "9600", 9600},
    {"N192001", "19200", 19200},
    {"N384001", "38400", 38400},
    {"N576001", "57600", 57600},
    {"N1152001", "115200", 115200},
}};

inline constexpr const char* kSearchAllMenuHint =
    "Look for prompt defined in INI file on COM 1 and COM 2";

}  // namespace quillon::presenters
