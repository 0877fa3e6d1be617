#include "cli/device_lock.h"

namespace quillon::cli {

// Windows opens a COM port for one program at a time whatever it is called: the system
// itself refuses a second open, and says so.
DeviceLock::~DeviceLock() = default;

bool DeviceLock::take(const std::string&) {
    return true;
}

void DeviceLock::release() {}

std::string in_use_text(const std::string&) {
    return kDeviceInUse;
}

}  // namespace quillon::cli
