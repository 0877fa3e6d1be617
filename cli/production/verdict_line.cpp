#include "cli/production/verdict_line.h"

#include <algorithm>

#include "cli/production/production_console.h"

namespace quillon::cli::production {

namespace {

constexpr const char* kPassColour = "\x1b[1;37;42m";
constexpr const char* kFailColour = "\x1b[1;37;41m";
constexpr const char* kNoColour = "\x1b[0m";

}  // namespace

std::string verdict_line(const UnitOutcome& outcome, int columns, bool on_terminal) {
    std::string text = "==== ";
    text += outcome.succeeded() ? "PASS  " : "FAIL  ";
    text += outcome.name + "  " + seconds_text(outcome.duration_ms);
    if (!outcome.succeeded()) {
        text += "  (exit " + std::to_string(outcome.exit_status) + "): " + outcome.reason;
    }
    text += ' ';
    // One column short of the width, as the table: a full line wraps on some terminals.
    const int width = std::max(columns - 1, 1);
    // Off a terminal the line is read by programs and people later: the reason stays whole.
    text = on_terminal ? fit_to_columns(text, width) : visible_text(text);
    const auto used = static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
    text.append(static_cast<std::size_t>(std::max(width - used, 0)), '=');
    if (!on_terminal) {
        return text;
    }
    return (outcome.succeeded() ? kPassColour : kFailColour) + text + kNoColour;
}

}  // namespace quillon::cli::production
