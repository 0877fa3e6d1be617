#pragma once

#include "app/settings/settings.h"
#include "app/tool/tool.h"
#include "cli/cli_options.h"

namespace quillon::cli {

// Starts the tool as the desktop tool does, for a run and a rehearsal alike: the settings
// file, the line speed of --baud over it, then the loader prompt is the one awaited.
// Answers the settings read.
app::Settings start_tool(app::Tool& tool, const CliOptions& options);

}  // namespace quillon::cli
