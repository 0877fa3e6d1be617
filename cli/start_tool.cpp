#include "cli/start_tool.h"

namespace quillon::cli {

app::Settings start_tool(app::Tool& tool, const CliOptions& options) {
    app::Settings settings = app::read_settings(options.settings_file);
    tool.apply(settings);
    if (options.baud) {
        auto line = tool.serial.line_settings();
        line.baud = *options.baud;
        tool.serial.set_line_settings(line);
    }
    tool.await_loader_prompt();
    return settings;
}

}  // namespace quillon::cli
