/*
 * Builds a probe's prompt characters and line settings from the settings file, falling back to
 * defaults for what it leaves out.
 */
#include "cli/production/probe_settings.h"

#include "settings/settings.h"

namespace quillon::cli::production {

ProbeSettings probe_settings(const CliOptions& options) {
    const app::Settings settings = app::read_settings(options.settings_file);
    ProbeSettings probe;
    probe.prompts = {settings.PromptChar1.value_or('#'), settings.PromptChar2.value_or('>')};
    platform::LineSettings& line = probe.line;
    // The command line's baud wins over the file's, and the file's over the value already in line.
    line.baud = options.baud.value_or(settings.BaudRate.value_or(line.baud));
    line.data_bits = settings.DataBits.value_or(line.data_bits);
    line.parity = settings.Parity.value_or(line.parity);
    line.stop_bits = settings.StopBits.value_or(line.stop_bits);
    return probe;
}

}  // namespace quillon::cli::production
