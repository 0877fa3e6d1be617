/*
 * Turns a unit's outcome and the origin of its run into one log record. The object is ordered, so
 * fields appear as they are set here, followed by those of add_trace_fields. Success rests on the
 * exit status alone, while result, version and failure details come from the report's digest when
 * there is one.
 */
#include "cli/production/station_log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/production/trace_fields.h"
#include "cli/report_text.h"
#include "cli/run_report_clock.h"

namespace quillon::cli::production {

namespace {

using Json = nlohmann::ordered_json;

// Bumped when a field changes its meaning or goes; new fields do not bump it.
constexpr int kLogFormat = 1;

Json failure_json(const UnitOutcome& outcome) {
    if (outcome.succeeded()) {
        return nullptr;
    }
    if (outcome.digest && outcome.digest->failure) {
        const RunFailure& failure = *outcome.digest->failure;
        return {{"line", failure.line ? Json(*failure.line) : Json(nullptr)},
                {"text", failure.text.empty() ? Json(nullptr) : Json(as_utf8(failure.text))},
                {"message", as_utf8(failure.message)}};
    }
    // Keeps the same three keys as a failure from the report, so readers meet one shape.
    return {{"line", nullptr}, {"text", nullptr}, {"message", as_utf8(outcome.reason)}};
}

Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(as_utf8(*text)) : Json(nullptr);
}

}  // namespace

std::string station_log_line(const UnitOutcome& outcome, const RunOrigin& origin) {
    Json json = Json::object();
    json["log_format"] = kLogFormat;
    json["port"] = as_utf8(outcome.address.empty() ? outcome.name : outcome.address);
    json["started_at"] = iso8601_utc(outcome.started_at_ms);
    // A negative duration is clamped: -5 is logged as 0.
    json["duration_ms"] = std::max<std::int64_t>(outcome.duration_ms, 0);
    json["result"] = outcome.digest ? outcome.digest->result : std::string("no_report");
    json["passed"] = outcome.succeeded();
    json["exit_status"] = outcome.exit_status;
    json["version"] = outcome.digest ? text_or_null(outcome.digest->version) : Json(nullptr);
    json["failure"] = failure_json(outcome);
    add_trace_fields(json, outcome, origin);
    // An indent of -1 gives compact output, and line breaks inside strings are escaped, so the
    // record stays on one line.
    return json.dump(-1, ' ', false) + "\n";
}

}  // namespace quillon::cli::production
