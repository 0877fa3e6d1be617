/*
 * Answers the machine's host name, or an empty string when the system does not give it.
 */
#include <unistd.h>

#include <array>

#include "cli/production/production_setup.h"

namespace quillon::cli::production {

std::string this_host_name() {
    std::array<char, 256> name{};
    // The last byte stays zero, so a name cut short is still terminated.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

}  // namespace quillon::cli::production
