#pragma once

#include <windows.h>

#include <QObject>
#include <QTimer>
#include <QWinEventNotifier>
#include <map>
#include <memory>

#include "platform/win32/win32_event_loop.h"

namespace quillon::app {

// While the desktop tool waits for nothing, Qt's own loop runs the thread and must do what the
// engine's waits do: take in what the serial port and the socket receive and fire the engine's
// timers. Qt watches the Win32 loop's handles for that; since they change as a port opens or a
// read starts, they are brought up to date each time Qt's loop is about to sleep and after each
// intake, together with a timer for the engine's next one.
class Win32LoopInQt : public QObject {
  public:
    explicit Win32LoopInQt(platform::win32::Win32EventLoop& loop);

  private:
    void take_in();
    void watch_current_handles();

    platform::win32::Win32EventLoop& loop_;
    std::map<HANDLE, std::unique_ptr<QWinEventNotifier>> notifiers_;
    QTimer next_timer_;
    bool taking_in_ = false;
};

}  // namespace quillon::app
