/*
 * Rewrites a text's line ends in one pass over its characters.
 */
#include "cli/line_ends.h"

namespace quillon::cli {

std::string continued_lines(const std::string& text, const std::string& indent) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                // Skips the LF of a CR LF, which would otherwise count as a second line end.
                ++i;
            }
            lines += "\n" + indent;
        } else {
            lines += c;
        }
    }
    return lines;
}

}  // namespace quillon::cli
