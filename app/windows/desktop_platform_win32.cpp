#include <QCoreApplication>

#include "app/windows/desktop_platform.h"
#include "app/windows/win32_loop_in_qt.h"
#include "platform/win32/win32_platform.h"

namespace quillon::app {

namespace {

// The Win32 platform in a thread that has windows: the engine's waits hand Qt the window
// messages, and Qt's own loop, while the engine waits for nothing, takes in what the port and
// the socket receive and fires the engine's timers.
class Win32DesktopPlatform : public platform::win32::Win32Platform {
  public:
    explicit Win32DesktopPlatform(std::function<void()> draw) : loop_in_qt_(loop()) {
        loop().handle_window_messages_with([] { QCoreApplication::processEvents(); });
        loop().draw_during_pauses(std::move(draw));
    }

  private:
    Win32LoopInQt loop_in_qt_;
};

}  // namespace

std::unique_ptr<platform::Devices> make_desktop_devices(std::function<void()> draw) {
    return std::make_unique<Win32DesktopPlatform>(std::move(draw));
}

}  // namespace quillon::app
