#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillon::cli {

// Bytes as text on one line: printable ASCII as it is, a backslash doubled, CR and LF as \r and
// \n, every other byte as \xNN (two upper-case hex digits). Reading it back gives the bytes.
std::string printable_bytes(std::span<const std::uint8_t> bytes);

// The start of a transcript line: the virtual time in seconds with milliseconds,
// "[   12.345] ".
std::string time_stamp(std::int64_t ms);

// A duration as a person says it: "0.8 s", "83.4 s", "12 min 5 s", "2 h 3 min".
std::string about_duration(std::int64_t ms);

}  // namespace quillon::cli
