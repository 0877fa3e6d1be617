#pragma once

#include <functional>
#include <memory>

#include "platform/operator.h"
#include "platform/platform.h"

namespace quillon::app {

// The real world the desktop tool runs in: Qt's serial ports and sockets on Linux, the Win32
// ones on Windows, where Qt has no serial port of its own in this build. `draw` keeps the
// windows drawn through the engine's fixed pauses, which handle nothing else.
std::unique_ptr<platform::Platform> make_desktop_platform(platform::Operator& op,
                                                          std::function<void()> draw);

}  // namespace quillon::app
