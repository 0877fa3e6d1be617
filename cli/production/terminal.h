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
};

// This process's standard output and error.
Terminal this_terminal();

}  // namespace quillon::cli::production
