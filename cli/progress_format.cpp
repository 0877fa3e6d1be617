/*
 * Turns a transfer rate and a time in milliseconds into the short texts the console shows.
 */
#include "cli/progress_format.h"

#include <cstdio>

namespace quillon::cli {

std::string rate_text(double bytes_per_second) {
    char text[32];
    if (bytes_per_second >= 1024.0 * 1024.0) {
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytes_per_second / (1024.0 * 1024.0));
    } else {
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytes_per_second / 1024.0);
    }
    return text;
}

std::string duration_text(std::int64_t ms) {
    // Adding 999 before dividing rounds up: 4001 ms becomes 5 seconds, "0:05", while 0 ms stays
    // "0:00".
    const std::int64_t seconds = (ms + 999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace quillon::cli
