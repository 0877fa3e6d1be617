#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

namespace quillon::app {

inline constexpr const char* kSettingsFileName = "QuillonDefault.ini";

// The file is positional: the n-th counted line is setting n.
inline constexpr int kLastCountedLine = 29;
inline constexpr std::size_t kLineMax = 299;

struct CountedLine {
    int position = 0;
    // Without its line end; empty when the line is too long to hold.
    std::string text;
    bool too_long = false;
};

// Reads counted lines 1 to 29 and stops there; the rest is never read. A line counts when
// it is not empty and does not begin with ";" or "[" in its very first column, so a line of
// blanks counts and so does " ;comment". A CR before the LF is not part of the line; the
// last line needs no line end.
void read_counted_lines(std::istream& in, const std::function<void(const CountedLine&)>& take);

}  // namespace quillon::app
