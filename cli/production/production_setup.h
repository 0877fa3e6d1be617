#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/cli_options.h"
#include "cli/production/child_processes.h"
#include "cli/production/production_console.h"
#include "cli/production/stop_requests.h"
#include "cli/run_report_clock.h"

namespace quillon::cli::production {

// A second Ctrl-C ends a gang or a station at once, with the status a single run ends with.
inline constexpr int kExitEndedAtOnce = 130;

// What a gang and a station are given to work with.
struct ProductionSetup {
    const CliOptions& options;
    ChildProcesses& children;
    ProductionConsole& console;
    std::function<std::int64_t()> now_ms;  // a steady clock
    ReportClock wall_ms;                   // the time of day
    std::function<StopLevel()> stop_level;
    std::string host;  // this computer's name, for the records of the units
};

// This computer's name as the system tells it.
std::string this_host_name();

}  // namespace quillon::cli::production
