#pragma once

#include "cli/production/production_setup.h"

namespace quillon::cli::production {

// Runs the script on every unit of the options at the same time, each in a run of its own;
// ends with a line for each unit and a summary, and answers the exit status: 0 when every
// unit succeeded, otherwise the highest exit status of the runs.
int run_gang(const ProductionSetup& setup);

}  // namespace quillon::cli::production
