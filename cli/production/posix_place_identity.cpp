#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "cli/production/places_given_twice.h"

namespace quillon::cli::production {

std::string system_place_identity(const UnitLink& unit) {
    if (unit.kind == UnitLink::Kind::tcp) {
        return "tcp " + unit.host + ":" + std::to_string(unit.port);
    }
    struct stat status {};
    if (::stat(unit.device.c_str(), &status) == 0) {
        // Every name of a device (a link, a by-id name, a doubled slash) reaches one number.
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            return "device " + std::to_string(status.st_rdev);
        }
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    // A device not plugged in yet: its name is all there is, as far as it resolves.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(unit.device, ignored);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ignored);
    return "path " + (resolved.empty() ? absolute.lexically_normal() : resolved).string();
}

}  // namespace quillon::cli::production
