/*
 * Holds one event loop, one serial port and one client socket for as long as the platform object
 * lives. The accessors lend references that must not outlive it, while a timer from make_timer()
 * belongs to the caller.
 */
#pragma once

#include <memory>

#include "platform/devices.h"
#include "platform/qt/qt_client_socket.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"

namespace quillon::platform::qt {

// The machine's devices for the engine. Needs a QCoreApplication.
class QtPlatform : public Devices {
  public:
    QtEventLoop& loop() override { return loop_; }
    QtSerialPort& serial() override { return serial_; }
    QtClientSocket& socket() override { return socket_; }
    std::unique_ptr<Timer> make_timer() override;
    std::vector<LocalInterface> local_interfaces() override;

  private:
    QtEventLoop loop_;
    QtSerialPort serial_;
    QtClientSocket socket_;
};

}  // namespace quillon::platform::qt
