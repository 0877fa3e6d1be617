#pragma once

#include <nlohmann/json.hpp>

#include "cli/production/unit_outcome.h"

namespace quillon::cli::production {

// What a unit's record carries to trace it afterwards, in a station log line and in a gang
// report's unit entry alike: the place's label, the script and its SHA-256, the tool's version,
// the host, every file loaded with its SHA-256, and every _QC query with the unit's reply, in
// order (the unit's identity and version come from these).
void add_trace_fields(nlohmann::ordered_json& json, const UnitOutcome& outcome,
                      const RunOrigin& origin);

}  // namespace quillon::cli::production
