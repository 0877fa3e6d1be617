/*
 * Supplies the interface list and the timers, each timer a new object that the caller owns.
 */
#include "platform/qt/qt_platform.h"

#include "platform/qt/qt_local_interfaces.h"
#include "platform/qt/qt_timer.h"

namespace quillon::platform::qt {

std::vector<LocalInterface> QtPlatform::local_interfaces() {
    // Without qt:: the name would find this member and recurse.
    return qt::local_interfaces();
}

std::unique_ptr<Timer> QtPlatform::make_timer() {
    return std::make_unique<QtTimer>();
}

}  // namespace quillon::platform::qt
