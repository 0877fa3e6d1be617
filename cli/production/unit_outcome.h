#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/production/report_digest.h"

namespace quillon::cli::production {

// How one unit's run ended, as a gang or a station tells it.
struct UnitOutcome {
    std::string name;
    std::string label;    // the place's label as given (LABEL=...); empty when none was
    std::string address;  // the device as given, or HOST:PORT
    int exit_status = 0;
    // When its run started (milliseconds since 1970 UTC), and how long it took until its
    // end, as this program saw it.
    std::int64_t started_at_ms = 0;
    std::int64_t duration_ms = 0;
    // Why it failed, on one line; empty when it succeeded.
    std::string reason;
    // The run's report as it wrote it; empty when it wrote none (it was ended at once).
    std::string report_json;
    std::optional<ReportDigest> digest;

    bool succeeded() const { return exit_status == 0; }
};

// Where a unit was loaded and with what, for the record beside its outcome.
struct RunOrigin {
    std::string script;  // as named on the command line
    std::string host;    // this computer's name
};

// "12.3 s"
std::string seconds_text(std::int64_t ms);
// "unit NAME: ok in 12.3 s" or "unit NAME: failed (exit N): reason"
std::string unit_line(const UnitOutcome& outcome);
// "summary: K of N units succeeded"
std::string summary_line(const std::vector<UnitOutcome>& outcomes);
std::string summary_line(std::size_t succeeded, std::size_t units);
// 0 when every unit succeeded, otherwise the highest exit status of the runs.
int combined_exit_status(const std::vector<UnitOutcome>& outcomes);

// The reason of a run that the gang or station ended at once, before its script's end.
inline constexpr const char* kEndedAtOnce = "ended at once, before its script's end";

// Why a run failed, on one line: from its report; without one, from how it ended (at once,
// `ended_at_once`, or by a signal), else from the last error or message it wrote
// (`last_said`).
std::string failure_reason(const std::optional<ReportDigest>& digest, int exit_status,
                           const std::string& last_said, bool ended_at_once);

}  // namespace quillon::cli::production
