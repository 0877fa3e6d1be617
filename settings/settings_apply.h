#pragma once

#include "link/command_exchange.h"
#include "link/serial_port_selection.h"
#include "settings/settings.h"

namespace quillon::app {

// Puts what the file set into the command exchange and the serial port: the port to probe
// first, the line parameters (the Baud label follows), the prompt characters, the loader
// command and the upload command word. The rest of `settings` is for the main window, the
// terminal view and the Ethernet window to take.
void apply_settings(const Settings& settings, link::CommandExchange& exchange,
                    link::SerialPortSelection& serial);

}  // namespace quillon::app
