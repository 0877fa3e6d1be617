/*
 * Turns the command-line options into a gang run: two names for one place are refused first, then
 * the child processes, the console, the stop counter and the clocks are made and handed to
 * run_gang in one setup. They are locals of run_gang_from_command_line, so they last just as long
 * as the run.
 */
#include <chrono>
#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "cli/production/gang.h"
#include "cli/production/places_given_twice.h"
#include "cli/production/production_entry.h"

namespace quillon::cli::production {

int refuse_place_given_twice(const CliOptions& options) {
    if (const auto twice = place_given_twice(options.units, system_place_identity)) {
        std::cerr << "quillon-cli: " << *twice << "\n\n" << usage_text();
        return kExitUsage;
    }
    return kExitSuccess;
}

int run_gang_from_command_line(const CliOptions& options) {
    if (const int refused = refuse_place_given_twice(options); refused != kExitSuccess) {
        return refused;
    }
    // Declared first and so destroyed last: its destructor ends the runs still going.
    const std::unique_ptr<ChildProcesses> children = system_child_processes();
    ProductionConsole console(std::cout, std::cerr, this_terminal());
    const StopRequests stops;
    const auto start = std::chrono::steady_clock::now();
    const ProductionSetup setup{options,
                                *children,
                                console,
                                [start] {
                                    // The steady clock keeps durations right when the system time
                                    // is changed during a run.
                                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                        .count();
                                },
                                wall_clock(),
                                [&stops] { return stops.level(); },
                                this_host_name()};
    return run_gang(setup);
}

}  // namespace quillon::cli::production
