#include "cli/production/live_table.h"

#include <algorithm>
#include <cstddef>

#include "cli/production/production_console.h"

namespace quillon::cli::production {

namespace {

constexpr std::size_t kLineColumnMax = 28;
constexpr const char* kGap = "  ";

std::size_t columns_of(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, std::size_t width) {
    std::string cell = fit_to_columns(text, static_cast<int>(width));
    cell.append(width - columns_of(cell), ' ');
    return cell;
}

}  // namespace

std::vector<std::string> table_lines(const std::vector<UnitRow>& rows) {
    const UnitRow heading{"UNIT", "LINE", "LOAD", "STATE"};
    std::size_t name_width = columns_of(heading.name);
    std::size_t line_width = columns_of(heading.line);
    std::size_t load_width = columns_of(heading.load);
    for (const UnitRow& row : rows) {
        name_width = std::max(name_width, columns_of(row.name));
        line_width = std::max(line_width, std::min(columns_of(row.line), kLineColumnMax));
        load_width = std::max(load_width, columns_of(row.load));
    }
    std::vector<std::string> lines;
    const auto add = [&](const UnitRow& row) {
        lines.push_back(padded(row.name, name_width) + kGap + padded(row.line, line_width) + kGap +
                        padded(row.load, load_width) + kGap + fit_to_columns(row.state, 1000));
    };
    add(heading);
    for (const UnitRow& row : rows) {
        add(row);
    }
    return lines;
}

}  // namespace quillon::cli::production
