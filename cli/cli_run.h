#pragma once

#include "cli/cli_options.h"

namespace quillon::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitScriptFailed = 1;
inline constexpr int kExitNoLink = 2;
inline constexpr int kExitUsage = 2;

// Runs one script as the options say and answers the process's exit status.
// Needs a QCoreApplication.
int run_script_from_command_line(const CliOptions& options);

}  // namespace quillon::cli
