/*
 * Ties new timers to the platform's own loop.
 */
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_local_interfaces.h"
#include "platform/win32/win32_timer.h"

namespace quillon::platform::win32 {

std::vector<LocalInterface> Win32Platform::local_interfaces() {
    // Unqualified, the name would mean this method, which would call itself endlessly.
    return win32::local_interfaces();
}

std::unique_ptr<Timer> Win32Platform::make_timer() {
    return std::make_unique<Win32Timer>(loop_);
}

}  // namespace quillon::platform::win32
