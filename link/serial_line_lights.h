#pragma once

#include "link/serial_view.h"
#include "platform/serial_port.h"

namespace quillon::link {

// Drives the CTS, DCD, RXD and TXD lights from the serial port while monitoring is on.
// The window calls refresh() on its own clock; RXD stays lit for one refresh after data came.
class SerialLineLights {
  public:
    SerialLineLights(platform::SerialPort& port, LineStatusLights& lights);
    ~SerialLineLights();
    SerialLineLights(const SerialLineLights&) = delete;
    SerialLineLights& operator=(const SerialLineLights&) = delete;

    void set_monitoring(bool on);
    void refresh();

  private:
    platform::SerialPort& port_;
    LineStatusLights& lights_;
    platform::SerialPort::HandlerId handler_ = 0;
    bool received_since_refresh_ = false;
};

}  // namespace quillon::link
