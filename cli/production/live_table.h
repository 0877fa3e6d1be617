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

// Where the table must fit: a terminal's width (less the column a full line would wrap on)
// and the lines it may take.
struct TableSpace {
    int columns = 1000;
    int lines = 1000;
};

// The table's lines, a heading first, in columns wide enough for the widest entry, within
// `space`: when the width is short, long names are shortened in the middle (a by-id name
// differs at its end), then the line and load columns, so that the state stays in view; when
// the lines are short, the rows that fit and a count of the others.
std::vector<std::string> table_lines(const std::vector<UnitRow>& rows, TableSpace space = {});

// `text` in at most `width` characters, its middle given up for "…" when it is longer.
std::string shortened_in_the_middle(const std::string& text, int width);

}  // namespace quillon::cli::production
