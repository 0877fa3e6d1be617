#include "cli/production/unit_outcome.h"

#include <algorithm>
#include <cstdio>

namespace quillon::cli::production {

namespace {

// A message box's lines joined by blanks: a summary line is one line.
std::string on_one_line(const std::string& text) {
    std::string line;
    bool in_break = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            in_break = true;
            continue;
        }
        if (in_break && !line.empty()) {
            line += ' ';
        }
        in_break = false;
        line += c;
    }
    return line;
}

}  // namespace

std::string seconds_text(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

std::string unit_line(const UnitOutcome& outcome) {
    if (outcome.succeeded()) {
        return "unit " + outcome.name + ": ok in " + seconds_text(outcome.duration_ms);
    }
    return "unit " + outcome.name + ": failed (exit " + std::to_string(outcome.exit_status) +
           "): " + outcome.reason;
}

std::string summary_line(const std::vector<UnitOutcome>& outcomes) {
    const auto succeeded = std::count_if(outcomes.begin(), outcomes.end(),
                                         [](const UnitOutcome& o) { return o.succeeded(); });
    return summary_line(static_cast<std::size_t>(succeeded), outcomes.size());
}

std::string summary_line(std::size_t succeeded, std::size_t units) {
    // The same words for one unit as for many: scripts on the line look for them.
    return "summary: " + std::to_string(succeeded) + " of " + std::to_string(units) +
           " units succeeded";
}

int combined_exit_status(const std::vector<UnitOutcome>& outcomes) {
    int status = 0;
    for (const UnitOutcome& outcome : outcomes) {
        status = std::max(status, outcome.exit_status);
    }
    return status;
}

std::string failure_reason(const std::optional<ReportDigest>& digest, int exit_status,
                           const std::string& last_said, bool ended_at_once) {
    if (digest && digest->failure) {
        const RunFailure& failure = *digest->failure;
        const std::string message = on_one_line(failure.message);
        return failure.line ? "line " + std::to_string(*failure.line) + ": " + message : message;
    }
    // What a run said last before it was ended from outside is no reason for its end: often a
    // message of the script's own, such as "The unit answers version 1 or later."
    if (ended_at_once) {
        return kEndedAtOnce;
    }
    // A run ends with 130 itself when Ctrl-C comes before its script started, or twice.
    if (exit_status == 128 + 2) {
        return "ended by Ctrl-C";
    }
    if (exit_status > 128) {
        return "ended by signal " + std::to_string(exit_status - 128);
    }
    if (!last_said.empty()) {
        return on_one_line(last_said);
    }
    return "ended without a report";
}

}  // namespace quillon::cli::production
