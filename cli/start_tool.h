#pragma once

#include "cli/cli_options.h"
#include "settings/settings.h"
#include "tool/tool.h"

namespace quillon::cli {

// Starts the tool with the desktop tool's own start (Tool::start), for a run and a
// rehearsal alike, then puts the line speed of --baud over the settings'. Answers the
// settings read.
app::Settings start_tool(app::Tool& tool, const CliOptions& options);

}  // namespace quillon::cli
