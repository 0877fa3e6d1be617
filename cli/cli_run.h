#pragma once

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/run_host.h"

namespace quillon::cli {

// Runs one script as the options say, on the system this program was built for, and answers
// the process's exit status (defined by each system's front end: qt_run_host.cpp, ...).
int run_script_from_command_line(const CliOptions& options);

// The same run on the platform `host` makes: what every system's front end shares.
int run_script(const CliOptions& options, const RunHost& host);

}  // namespace quillon::cli
