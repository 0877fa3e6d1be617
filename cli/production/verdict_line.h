#pragma once

#include <string>

#include "cli/production/unit_outcome.h"

namespace quillon::cli::production {

// The station's verdict on a unit, across the whole width so that it is seen from the bench:
// "==== PASS  /dev/ttyUSB0  12.3 s ===...", or FAIL with the exit status and the reason. On
// a terminal in colour (white on green or red) and cut to the width; elsewhere whole, however
// long the reason.
std::string verdict_line(const UnitOutcome& outcome, int columns, bool on_terminal);

}  // namespace quillon::cli::production
