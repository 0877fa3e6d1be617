/*
 * Lets a baud from the command line win over the settings file by applying it after the start; the
 * returned settings don't show the override.
 */
#include "cli/start_tool.h"

namespace quillon::cli {

app::Settings start_tool(app::Tool& tool, const CliOptions& options) {
    app::Settings settings = tool.start(options.settings_file);
    if (options.baud) {
        platform::LineSettings line = tool.line_settings();
        line.baud = *options.baud;
        tool.set_line_settings(line);
    }
    return settings;
}

}  // namespace quillon::cli
