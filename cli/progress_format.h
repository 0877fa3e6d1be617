#pragma once

#include <cstdint>
#include <string>

namespace quillon::cli {

// A transfer rate as the console shows it: "512.0 KiB/s", "1.5 MiB/s".
std::string rate_text(double bytes_per_second);
// A time as minutes and seconds, rounded up: "0:05", "12:00".
std::string duration_text(std::int64_t ms);

}  // namespace quillon::cli
