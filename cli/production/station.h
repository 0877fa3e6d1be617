#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cli/cli_options.h"
#include "cli/production/production_setup.h"
#include "cli/production/station_port.h"
#include "cli/production/unit_probe.h"

namespace quillon::cli::production {

// One place of the station: the link named on the command line and the probe that looks at it.
struct StationPlace {
    UnitLink link;
    std::unique_ptr<UnitProbe> probe;
};

// Loads unit after unit on every place at once, each place on its own: waits for a unit,
// runs the script on it, shows PASS or FAIL, logs it, and waits until it has gone. Ends on
// Ctrl-C once the runs in progress have ended (a second Ctrl-C ends them at once); answers 0
// when every unit loaded succeeded, otherwise the highest exit status of the runs.
// `pump_events` lets the probes' links deliver what has arrived.
int run_station(const ProductionSetup& setup, std::vector<StationPlace> places,
                std::function<void()> pump_events, StationTiming timing = {});

}  // namespace quillon::cli::production
