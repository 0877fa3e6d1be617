/*
 * Splits a stream into lines one character at a time and hands the counted ones to a callback,
 * inside the loop. Skipped lines use up no position, so adding a comment line does not shift the
 * settings after it.
 */
#include "settings/settings_lines.h"

namespace quillon::app {

void read_counted_lines(std::istream& in, const std::function<void(const CountedLine&)>& take) {
    int position = 1;
    std::string held;  // at most kLineMax + 1 characters: enough to tell a line too long
    std::size_t length = 0;
    char last = 0;
    while (position <= kLastCountedLine) {
        const int c = in.get();
        const bool at_end = c == std::char_traits<char>::eof();
        if (!at_end && c != '\n') {
            last = static_cast<char>(c);
            if (held.size() <= kLineMax) {
                held.push_back(last);
            }
            ++length;
            continue;
        }
        std::size_t line_length = length;
        // Only a CR directly before an LF is dropped; one at the end of the input stays in the
        // text.
        if (!at_end && length > 0 && last == '\r') {
            --line_length;
        }
        if (line_length > 0 && held[0] != ';' && held[0] != '[') {
            CountedLine line;
            line.position = position;
            line.too_long = line_length > kLineMax;
            if (!line.too_long) {
                line.text = held.substr(0, line_length);
            }
            take(line);
            ++position;
        }
        if (at_end) {
            break;
        }
        held.clear();
        length = 0;
        last = 0;
    }
}

}  // namespace quillon::app
