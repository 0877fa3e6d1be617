#pragma once

#include <functional>

namespace quillon::cli::production {

// What the production line's output goes to.
struct Terminal {
    // Standard error is a terminal: it shows a live table instead of scrolling status lines.
    bool live = false;
    // Standard output goes to the same terminal, so its lines must not cut into the table.
    bool out_shares_it = false;
    // The terminal's width in columns, asked each time the table is drawn.
    std::function<int()> columns = [] { return 80; };
    // Its height in rows, asked likewise.
    std::function<int()> rows = [] { return 24; };
    // Standard output is a terminal (the same or another): a unit's bytes must not act on it.
    bool out_is_terminal = false;
};

// This process's standard output and error. On Windows standard output is put in binary
// mode: it carries the units' bytes unchanged, while standard error ends its lines with CR LF.
Terminal this_terminal();

}  // namespace quillon::cli::production
