/*
 * Turns bytes and millisecond counts into the short texts of a rehearsal transcript. The functions
 * keep no state and do not call each other.
 */
#include "cli/rehearsal/transcript_format.h"

#include <cstdio>

namespace quillon::cli {

std::string printable_bytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        // Doubled so that a backslash in the data followed by an n cannot be read back as a line
        // feed.
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            // Two digits even for small values, so a digit that follows as plain text is not taken
            // for part of the number: 0x07 then '1' gives \x071.
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
    }
    return text;
}

std::string time_stamp(std::int64_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "[%5lld.%03lld] ", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string about_duration(std::int64_t ms) {
    char text[64];
    // Each form is chosen after rounding, so that no "60.0 s" or "60 min" is ever shown.
    const long long tenths = (ms + 50) / 100;
    // 59,949 ms is 599 tenths and shows "59.9 s"; 59,950 ms is 600 tenths and goes on to "1 min 0
    // s".
    if (tenths < 600) {
        std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
        return text;
    }
    const long long seconds = (ms + 500) / 1000;
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%lld min %lld s", seconds / 60, seconds % 60);
    } else {
        // Rounded from whole seconds: 7,380,000 ms is 7380 s, then 123 minutes, shown as "2 h 3
        // min".
        const long long minutes = (seconds + 30) / 60;
        std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
    }
    return text;
}

}  // namespace quillon::cli
