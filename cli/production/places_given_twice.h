#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace quillon::cli::production {

// What a place is, whatever name it was given by: two names of one device have one identity.
using PlaceIdentity = std::function<std::string(const UnitLink& unit)>;

// The identity as this system tells it: a serial device's device number, or where it is
// missing, its path made absolute and resolved; HOST:PORT for a unit over TCP.
std::string system_place_identity(const UnitLink& unit);

// Why the places cannot be run together (one unit loaded twice at once), or nothing.
std::optional<std::string> place_given_twice(const std::vector<UnitLink>& units,
                                             const PlaceIdentity& identity);

}  // namespace quillon::cli::production
