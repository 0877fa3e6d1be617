/*
 * Lays out the table as text: measures each column over the heading and the rows, takes width away
 * column by column until the line fits, then adds as many rows as the height allows. Widths are
 * counted in UTF-8 characters, not bytes, both when measuring and when cutting.
 */
#include "cli/production/live_table.h"

#include <algorithm>
#include <cstddef>

#include "cli/production/production_console.h"

namespace quillon::cli::production {

namespace {

constexpr int kLineColumnMax = 28;
constexpr const char* kGap = "  ";
// Three gaps of two columns, between four columns.
constexpr int kGaps = 6;
// What each column keeps at the least before the next one gives up width.
constexpr int kStateKept = 16;
constexpr int kNameKept = 20;
constexpr int kLineKept = 10;
constexpr int kLoadKept = 10;
constexpr const char* kEllipsis = "\u2026";

// UTF-8 continuation bytes have the form 10xxxxxx; each other byte begins a character, so the
// three bytes of the ellipsis count as one column.
bool starts_a_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

int columns_of(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), starts_a_character));
}

std::string padded(const std::string& text, int width) {
    std::string cell = fit_to_columns(text, width);
    cell.append(static_cast<std::size_t>(std::max(width - columns_of(cell), 0)), ' ');
    return cell;
}

// Takes up to `over` columns from `width`, down to `kept` at the least; answers what is still
// over.
int give_up(int& width, int kept, int over) {
    if (over <= 0) {
        return over;
    }
    // The inner min keeps a column already below `kept` from growing: width 4 with 20 kept gives
    // up 0, not -16.
    const int given = std::min(width - std::min(width, kept), over);
    width -= given;
    return over - given;
}

bool is_running(const UnitRow& row) {
    return row.state.starts_with("running") || row.state.starts_with("stopping");
}

}  // namespace

std::string shortened_in_the_middle(const std::string& text, int width) {
    const int length = columns_of(text);
    if (length <= width) {
        return text;
    }
    if (width <= 1) {
        return width == 1 ? kEllipsis : "";
    }
    // Less of the start than of the end: names of one kind share their start.
    const int head = (width - 1) / 3;
    // With width 10, head is 3 and tail 6, which leaves one column for the ellipsis; of 20
    // characters, 0 to 2 and 14 to 19 stay.
    const int tail = width - 1 - head;
    std::string shortened;
    // Counts characters from 0, as the first byte raises it from -1. Continuation bytes share the
    // index of their first byte, so a character is kept or dropped whole.
    int character = -1;
    for (const char byte : text) {
        character += starts_a_character(byte) ? 1 : 0;
        if (character < head || character >= length - tail) {
            shortened += byte;
        } else if (character == head && starts_a_character(byte)) {
            shortened += kEllipsis;
        }
    }
    return shortened;
}

std::vector<std::string> table_lines(const std::vector<UnitRow>& rows, TableSpace space) {
    const UnitRow heading{"UNIT", "LINE", "LOAD", "STATE"};
    int name_width = columns_of(heading.name);
    int line_width = columns_of(heading.line);
    int load_width = columns_of(heading.load);
    int state_width = columns_of(heading.state);
    for (const UnitRow& row : rows) {
        name_width = std::max(name_width, columns_of(row.name));
        line_width = std::max(line_width, std::min(columns_of(row.line), kLineColumnMax));
        load_width = std::max(load_width, columns_of(row.load));
        state_width = std::max(state_width, columns_of(row.state));
    }
    // The state claims no more than kStateKept columns here. Widths of 40, 20 and 24 with a long
    // state need 106 columns; in 80, 26 are over: the name gives 20, the line column 6, and the
    // load column nothing.
    int over = name_width + line_width + load_width + kGaps + std::min(state_width, kStateKept) -
               space.columns;
    over = give_up(name_width, kNameKept, over);
    over = give_up(line_width, kLineKept, over);
    give_up(load_width, kLoadKept, over);

    std::vector<std::string> lines;
    const auto add = [&](const UnitRow& row) {
        lines.push_back(padded(shortened_in_the_middle(row.name, name_width), name_width) + kGap +
                        padded(row.line, line_width) + kGap + padded(row.load, load_width) + kGap +
                        fit_to_columns(row.state, 1000));
    };
    if (space.lines <= 0) {
        return lines;
    }
    add(heading);
    const auto room = static_cast<std::size_t>(space.lines - 1);
    // When not all rows fit, one line is kept for the count: 5 lines leave room for 4, so of 6
    // rows 3 are shown and 3 counted.
    const std::size_t shown = rows.size() <= room ? rows.size() : (room > 0 ? room - 1 : 0);
    for (std::size_t i = 0; i < shown; ++i) {
        add(rows[i]);
    }
    if (shown < rows.size() && room > 0) {
        const auto running = std::count_if(rows.begin() + static_cast<std::ptrdiff_t>(shown),
                                           rows.end(), is_running);
        lines.push_back("... " + std::to_string(rows.size() - shown) + " more units, " +
                        std::to_string(running) + " of them running");
    }
    return lines;
}

}  // namespace quillon::cli::production
