#include "cli/run_end.h"

#include <utility>

#include "cli/exit_status.h"

namespace quillon::cli {

RunEnd end_of_run(const std::string& last_status, bool stop_requested,
                  std::vector<script::FailedLoad> failed_loads) {
    RunEnd end;
    end.result = result_of_run(last_status, stop_requested);
    end.exit_status = end.result == RunResult::success ? kExitSuccess : kExitScriptFailed;
    if (end.result == RunResult::success && !failed_loads.empty()) {
        end.result = RunResult::load_failed;
        end.exit_status = kExitLoadFailed;
    }
    end.failed_loads = std::move(failed_loads);
    return end;
}

void say_failed_loads(const RunEnd& end, std::ostream& errors) {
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
