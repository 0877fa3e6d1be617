#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/qt/qt_client_socket.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"

namespace quillon::platform::qt {

// The real world for the engine. The front end brings the operator, since the windows and
// the command line answer the boxes differently. Needs a QCoreApplication.
class QtPlatform : public Platform {
  public:
    explicit QtPlatform(Operator& op) : operator_(op) {}

    QtEventLoop& loop() override { return loop_; }
    QtSerialPort& serial() override { return serial_; }
    QtClientSocket& socket() override { return socket_; }
    Operator& op() override { return operator_; }
    std::unique_ptr<Timer> make_timer() override;
    std::vector<LocalInterface> local_interfaces() override;

  private:
    QtEventLoop loop_;
    QtSerialPort serial_;
    QtClientSocket socket_;
    Operator& operator_;
};

}  // namespace quillon::platform::qt
