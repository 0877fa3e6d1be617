#pragma once

#include <ostream>
#include <vector>

#include "cli/run_report.h"
#include "script_engine/run_outcome.h"
#include "script_engine/script_state.h"

namespace quillon::cli {

// How a run that reached the script ended, and the exit status that says it.
struct RunEnd {
    RunResult result = RunResult::stopped;
    int exit_status = 0;
    std::vector<script::FailedLoad> failed_loads;
};

// From how the engine says the run ended, and the loads that failed on the way. A script that
// ran to its end is a success only when every load it asked for happened.
RunEnd end_of_run(script::RunOutcome outcome, std::vector<script::FailedLoad> failed_loads);

// One "load failed: " line for each failed load, and for a run that ran to its end anyway a
// last line that says why the exit status is not 0.
void say_failed_loads(const RunEnd& end, std::ostream& errors);

}  // namespace quillon::cli
