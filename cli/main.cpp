#include <iostream>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/production/production_entry.h"
#include "cli/rehearsal/simulate_run.h"

int main(int argc, char** argv) {
    using namespace quillon::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(args);
    if (!parsed.options) {
        std::cerr << "quillon-cli: " << parsed.error << "\n\n" << usage_text();
        return kExitUsage;
    }
    if (parsed.options->help) {
        std::cout << usage_text();
        return kExitSuccess;
    }
    if (parsed.options->mode == CliOptions::Mode::check) {
        return check_script_file(parsed.options->script, std::cout, std::cerr);
    }
    if (parsed.options->mode == CliOptions::Mode::simulate) {
        // Virtual time only: no event loop of Qt's, no device, no network.
        return rehearse_script(*parsed.options, std::cout);
    }
    if (parsed.options->mode == CliOptions::Mode::gang) {
        // Each unit's run is a quillon-cli of its own; this one only watches them.
        return production::run_gang_from_command_line(*parsed.options);
    }
    if (parsed.options->mode == CliOptions::Mode::station) {
        return production::run_station_from_command_line(*parsed.options);
    }
    return run_script_from_command_line(*parsed.options);
}
