#pragma once

#include "cli/cli_options.h"
#include "cli/production/unit_probe.h"
#include "platform/serial_port.h"

namespace quillon::cli::production {

// What a station's probes need to see a unit as its runs will: the same prompt characters and
// line settings, from the settings file and the command line.
struct ProbeSettings {
    PromptChars prompts;
    platform::LineSettings line;
};

ProbeSettings probe_settings(const CliOptions& options);

}  // namespace quillon::cli::production
