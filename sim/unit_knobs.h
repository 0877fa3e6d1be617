#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/unit_options.h"

namespace quillon::sim {

// The command-line knobs of the simulated unit, shared by quillon-unit-sim and by the
// rehearsal of a script in quillon-cli, so that a unit behaves the same in both.
struct KnobReading {
    enum class Outcome { not_a_knob, taken, bad };
    Outcome outcome = Outcome::not_a_knob;
    std::size_t used = 0;  // arguments taken, the knob's name included
    std::string error;     // with Outcome::bad
};

// Reads the knob at args[at], if it is one, into unit.
KnobReading read_unit_knob(const std::vector<std::string>& args, std::size_t at, UnitOptions& unit);

// Reads a whole list of knobs, as one text split at blanks ("--version 2.0 --silent").
// Answers an empty text when every word was a knob, or why not.
std::string read_unit_knobs(const std::string& text, UnitOptions& unit);

// The lines of a usage text that describe the knobs.
std::string unit_knobs_help();

}  // namespace quillon::sim
