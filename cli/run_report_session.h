#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "cli/run_end.h"
#include "cli/run_report.h"
#include "tool/tool.h"

namespace quillon::cli {

// The report of one run, the same for a real run and a rehearsal: made only when --report
// asks for it, fed by the tool's script engine and load commands, written at the end.
class RunReportSession {
  public:
    // Says on `errors` why the report asked for cannot be written at all, and answers false;
    // asked before the unit is touched, not after an hour's run.
    static bool can_write(const CliOptions& options, std::ostream& errors);

    // Starts the report when the options ask for one and attaches it to the tool.
    void start(const CliOptions& options, std::string mode, ReportClock clock, app::Tool& tool);
    // The report, or nothing when none was asked for.
    RunReport* report() { return report_ ? &*report_ : nullptr; }

    // Writes the report, whatever the outcome. A report that cannot be written is said on
    // `errors` but leaves the exit status to the run: the status tells what happened to the
    // unit, and a unit loaded well must not be loaded again for a full disk.
    int end(RunResult result, const std::string& status, int exit_status, std::ostream& errors);
    // The same for a run that reached the script, with the loads that failed in it.
    int end(const RunEnd& end, const std::string& status, std::ostream& errors);

  private:
    std::string path_;
    std::optional<RunReport> report_;
};

}  // namespace quillon::cli
