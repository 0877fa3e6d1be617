#pragma once

#include <vector>

#include "platform/local_interface.h"

namespace quillon::platform::win32 {

// The PC's network interfaces with their IPv4 addresses, as the connection window lists them.
std::vector<LocalInterface> local_interfaces();

}  // namespace quillon::platform::win32
