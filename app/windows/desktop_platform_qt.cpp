/*
 * Makes the Qt devices and gives their loop the drawing callback before the caller receives them.
 */
#include "app/windows/desktop_platform.h"
#include "platform/qt/qt_platform.h"

namespace quillon::app {

std::unique_ptr<platform::Devices> make_desktop_devices(std::function<void()> draw) {
    auto platform = std::make_unique<platform::qt::QtPlatform>();
    platform->loop().draw_during_pauses(std::move(draw));
    return platform;
}

}  // namespace quillon::app
