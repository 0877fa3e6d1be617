#pragma once

#include "cli/cli_options.h"
#include "cli/exit_status.h"

namespace quillon::cli {

// Runs one script as the options say and answers the process's exit status.
// Needs a QCoreApplication.
int run_script_from_command_line(const CliOptions& options);

}  // namespace quillon::cli
