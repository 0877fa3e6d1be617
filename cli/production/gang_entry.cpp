#include <chrono>
#include <iostream>
#include <memory>

#include "cli/production/gang.h"
#include "cli/production/production_entry.h"

namespace quillon::cli::production {

int run_gang_from_command_line(const CliOptions& options) {
    const std::unique_ptr<ChildProcesses> children = system_child_processes();
    ProductionConsole console(std::cout, std::cerr, this_terminal());
    const StopRequests stops;
    const auto start = std::chrono::steady_clock::now();
    const ProductionSetup setup{options,
                                *children,
                                console,
                                [start] {
                                    return std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                        .count();
                                },
                                wall_clock(),
                                [&stops] { return stops.level(); }};
    return run_gang(setup);
}

}  // namespace quillon::cli::production
