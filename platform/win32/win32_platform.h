/*
 * Owns one event loop and passes it to the serial port, the socket and the timers, so that all
 * share it.
 */
#pragma once

#include <memory>

#include "platform/devices.h"
#include "platform/win32/win32_client_socket.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_serial_port.h"

namespace quillon::platform::win32 {

// The machine's devices for the engine on Windows, without Qt.
class Win32Platform : public Devices {
  public:
    Win32EventLoop& loop() override { return loop_; }
    Win32SerialPort& serial() override { return serial_; }
    Win32ClientSocket& socket() override { return socket_; }
    std::unique_ptr<Timer> make_timer() override;
    std::vector<LocalInterface> local_interfaces() override;

  private:
    // Must stay first: members are built in this order and destroyed in reverse, and the serial
    // port's destructor still calls the loop.
    Win32EventLoop loop_;
    Win32SerialPort serial_{loop_};
    Win32ClientSocket socket_{loop_};
};

}  // namespace quillon::platform::win32
