/*
 * Turns a COM number into a device name, and asks the serial port whether that device is there.
 * Only the posix naming consults the environment.
 */
#include "link/com_port_names.h"

#include <cstdlib>
#include <utility>

namespace quillon::link {

std::optional<std::string> system_environment(std::string_view name) {
    // The view need not end in a zero, which getenv needs, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

ComPortNames::ComPortNames(EnvLookup environment, Naming naming)
    : environment_(std::move(environment)), naming_(naming) {}

std::optional<std::string> ComPortNames::device(int com_number) const {
    if (com_number < 1) {
        return std::nullopt;
    }
    const std::string number = std::to_string(com_number);
    if (naming_ == Naming::windows) {
        return "COM" + number;
    }
    // Calling an empty std::function would throw, so without a lookup the usual device is used.
    if (environment_) {
        // An empty variable names no device; the usual device is meant then.
        if (auto named = environment_("QUILLON_COM" + number); named && !named->empty()) {
            return named;
        }
    }
    // COM3 becomes /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(com_number - 1);
}

bool com_port_exists(platform::SerialPort& port, const ComPortNames& names, int com_number) {
    const auto device = names.device(com_number);
    // A number without a device is never probed.
    return device && port.probe(*device) != platform::PortPresence::absent;
}

}  // namespace quillon::link
