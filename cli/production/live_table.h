#pragma once

#include <string>
#include <vector>

namespace quillon::cli::production {

// One unit as the live table shows it.
struct UnitRow {
    std::string name;
    std::string line;   // the script line it is on: "7 _LD"
    std::string load;   // "45% 120.0 KiB/s 0:12 left", empty while no file goes out
    std::string state;  // "running", "ok in 12.3 s", "failed (exit 1): reason", ...
};

// The table's lines, a heading first, in columns wide enough for the widest entry (the line
// column within bounds: a long script line is cut). The console cuts each line to the
// terminal's width.
std::vector<std::string> table_lines(const std::vector<UnitRow>& rows);

}  // namespace quillon::cli::production
