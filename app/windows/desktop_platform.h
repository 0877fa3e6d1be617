#pragma once

#include <functional>
#include <memory>

#include "platform/devices.h"

namespace quillon::app {

// The devices the desktop tool runs on: Qt's serial ports and sockets on Linux, the Win32
// ones on Windows, where Qt has no serial port of its own in this build. `draw` keeps the
// windows drawn through the engine's fixed pauses, which handle nothing else.
std::unique_ptr<platform::Devices> make_desktop_devices(std::function<void()> draw);

}  // namespace quillon::app
