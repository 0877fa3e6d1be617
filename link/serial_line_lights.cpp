/*
 * Samples the port's line states, and a flag its data handler sets between refreshes, into four
 * lights.
 */
#include "link/serial_line_lights.h"

namespace quillon::link {

SerialLineLights::SerialLineLights(platform::SerialPort& port) : port_(port) {
    handler_ = port_.add_data_handler(
        [this](std::span<const std::uint8_t>) { received_since_refresh_ = true; });
}

SerialLineLights::~SerialLineLights() {
    // The handler captures `this`, so it must not outlive the object.
    port_.remove_data_handler(handler_);
}

void SerialLineLights::set_monitoring(bool on) {
    lights_.monitoring = on;
    // Data that came before the switch must not light RXD.
    received_since_refresh_ = false;
    refresh();
}

void SerialLineLights::refresh() {
    const bool live = lights_.monitoring && port_.is_open();
    lights_.CTS = live && port_.cts();
    lights_.DCD = live && port_.dcd();
    lights_.RXD = live && received_since_refresh_;
    lights_.TXD = live && port_.out_used() > 0;
    received_since_refresh_ = false;
}

}  // namespace quillon::link
