/*
 * Asks each unit's identity once and compares it with those before it; the first match is reported
 * under the names both units were given.
 */
#include "cli/production/places_given_twice.h"

namespace quillon::cli::production {

std::optional<std::string> place_given_twice(const std::vector<UnitLink>& units,
                                             const PlaceIdentity& identity) {
    std::vector<std::string> seen;
    for (const UnitLink& unit : units) {
        seen.push_back(identity(unit));
        // The bound leaves out the identity just added, which would match itself.
        for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
            if (seen[i] == seen.back()) {
                return unit.name() + " is given twice: it is the same device as " + units[i].name();
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillon::cli::production
