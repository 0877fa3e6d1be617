#include "cli/production/production_entry.h"

#include <iostream>

#include "cli/exit_status.h"
#include "cli/production/run_event_writer.h"

// The Windows runner cannot start and watch a run per unit yet: asked for a gang or a station
// it says so and runs nothing, before any unit has been touched.
namespace quillon::cli::production {

namespace {

int not_in_this_runner(const char* what) {
    std::cerr << "quillon-cli: " << what
              << " is not available in the Windows runner; run one quillon-cli.exe --port COMn "
                 "per unit instead\n";
    return kExitUsage;
}

}  // namespace

int run_gang_from_command_line(const CliOptions&) {
    return not_in_this_runner("a run on several units at once");
}

int run_station_from_command_line(const CliOptions&) {
    return not_in_this_runner("--station");
}

// No gang or station starts this run, so nobody reads its events.
std::function<void(std::string_view line)> run_event_channel_from_environment() {
    return {};
}

}  // namespace quillon::cli::production
