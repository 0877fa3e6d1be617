#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/production/unit_outcome.h"

namespace quillon::cli::production {

// The report of a gang (docs/gang-report.schema.json): the gang's own outcome and, for each
// unit, its outcome and the report its run wrote, whole.
std::string gang_report_json(const RunOrigin& origin, std::int64_t started_at_ms,
                             std::int64_t ended_at_ms, const std::vector<UnitOutcome>& outcomes,
                             int exit_status);

}  // namespace quillon::cli::production
