#pragma once

#include "cli/cli_options.h"

namespace quillon::cli::production {

// The gang of the command line, on this process's output and with Ctrl-C counted; answers
// the exit status. Needs no Qt: the runs are processes of their own.
int run_gang_from_command_line(const CliOptions& options);

// Refuses places that name one device twice, as a usage error (exit status 2): the same unit
// must never be loaded by two runs at once. Answers 0 when every place is a unit of its own.
int refuse_place_given_twice(const CliOptions& options);

// The station of the command line, likewise; its probes use the Qt platform, whose
// application it makes.
int run_station_from_command_line(const CliOptions& options);

}  // namespace quillon::cli::production
