#pragma once

#include "platform/serial_port.h"

namespace quillon::link {

// The four lights of the RS-232 group. While monitoring is off they stay unlit.
struct LineStatusLights {
    bool monitoring = false;
    bool CTS = false;
    bool DCD = false;
    bool RXD = false;
    bool TXD = false;
};

// Drives the CTS, DCD, RXD and TXD lights from the serial port while monitoring is on.
// The window calls refresh() on its own clock; RXD stays lit for one refresh after data came.
class SerialLineLights {
  public:
    explicit SerialLineLights(platform::SerialPort& port);
    ~SerialLineLights();
    SerialLineLights(const SerialLineLights&) = delete;
    SerialLineLights& operator=(const SerialLineLights&) = delete;

    const LineStatusLights& lights() const { return lights_; }
    void set_monitoring(bool on);
    void refresh();

  private:
    platform::SerialPort& port_;
    LineStatusLights lights_;
    platform::SerialPort::HandlerId handler_ = 0;
    bool received_since_refresh_ = false;
};

}  // namespace quillon::link
