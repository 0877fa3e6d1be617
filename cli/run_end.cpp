/*
 * Turns the engine's outcome into a result and an exit status, and prints the loads that failed.
 * The RunEnd that end_of_run builds is what say_failed_loads reads, so the printed text and the
 * status rest on one record.
 */
#include "cli/run_end.h"

#include <utility>

#include "cli/exit_status.h"

namespace quillon::cli {

RunEnd end_of_run(script::RunOutcome outcome, std::vector<script::FailedLoad> failed_loads) {
    RunEnd end;
    end.result = result_of_run(outcome);
    // There is no default: a result without a case would keep the exit_status of 0 that RunEnd
    // starts with.
    switch (end.result) {
        case RunResult::success:
            end.exit_status = kExitSuccess;
            break;
        case RunResult::load_failed:
            end.exit_status = kExitLoadFailed;
            break;
        case RunResult::no_link:
            end.exit_status = kExitNoLink;
            break;
        case RunResult::stopped:
        case RunResult::terminated:
        case RunResult::interrupted:
            end.exit_status = kExitScriptFailed;
            break;
    }
    end.failed_loads = std::move(failed_loads);
    return end;
}

void say_failed_loads(const RunEnd& end, std::ostream& errors) {
    // Printed whatever the result, so a stopped run also lists the loads that failed before it
    // stopped.
    for (const script::FailedLoad& failed : end.failed_loads) {
        errors << "load failed: line " << failed.line_number << ": " << failed.line << ": "
               << failed.reason << '\n';
    }
    if (end.result == RunResult::load_failed) {
        errors << "error: the script ran to its end, but "
               << (end.failed_loads.size() == 1
                       ? std::string("a load")
                       : std::to_string(end.failed_loads.size()) + " loads")
               << " failed\n";
    }
    errors << std::flush;
}

}  // namespace quillon::cli
