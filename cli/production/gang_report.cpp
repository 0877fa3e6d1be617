/*
 * Builds the gang's report as JSON text: the gang's own totals first, then one object for each
 * unit, in the order of the outcomes, with the unit's report parsed and embedded. The JSON type
 * keeps keys in the order they are added, so the order of the assignments is the order in the
 * text.
 */
#include "cli/production/gang_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/production/trace_fields.h"
#include "cli/report_text.h"
#include "cli/run_report_clock.h"
#include "tool/version.h"

namespace quillon::cli::production {

namespace {

using Json = nlohmann::ordered_json;

// Bumped when a field changes its meaning or goes; new fields do not bump it.
constexpr int kGangReportFormat = 1;

}  // namespace

std::string gang_report_json(const RunOrigin& origin, std::int64_t started_at_ms,
                             std::int64_t ended_at_ms, const std::vector<UnitOutcome>& outcomes,
                             int exit_status) {
    Json json = Json::object();
    json["report_format"] = kGangReportFormat;
    json["tool"] = {{"name", "quillon-cli"}, {"version", app::kToolVersion}};
    json["mode"] = "gang";
    json["script"] = as_utf8(origin.script);
    json["exit_status"] = exit_status;
    json["started_at"] = iso8601_utc(started_at_ms);
    json["ended_at"] = iso8601_utc(ended_at_ms);
    // A wall clock set back during the run gives an end before the start: 5000 to 4000 is reported
    // as 0, not -1000.
    json["duration_ms"] = std::max<std::int64_t>(ended_at_ms - started_at_ms, 0);
    json["units_succeeded"] = std::count_if(outcomes.begin(), outcomes.end(),
                                            [](const UnitOutcome& o) { return o.succeeded(); });
    Json units = Json::array();
    for (const UnitOutcome& outcome : outcomes) {
        Json unit = Json::object();
        unit["name"] = as_utf8(outcome.name);
        unit["exit_status"] = outcome.exit_status;
        unit["duration_ms"] = std::max<std::int64_t>(outcome.duration_ms, 0);
        unit["reason"] = outcome.succeeded() ? Json(nullptr) : Json(as_utf8(outcome.reason));
        add_trace_fields(unit, outcome, origin);
        // A run ended at once wrote no report; one that cannot be read is none either.
        const Json report = Json::parse(outcome.report_json, nullptr, false);
        // With exceptions off, a failed parse gives a discarded value, which is no object; valid
        // JSON of another kind, such as an array, becomes null too.
        unit["report"] = report.is_object() ? report : Json(nullptr);
        units.push_back(std::move(unit));
    }
    json["units"] = std::move(units);
    return json.dump(2, ' ', false) + "\n";
}

}  // namespace quillon::cli::production
