#pragma once

#include <memory>
#include <vector>

#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/local_interface.h"
#include "platform/serial_port.h"
#include "platform/timer.h"

namespace quillon::platform {

// What the engine is given of the machine: one of each device, and a way to make timers. The
// person at the bench is apart (platform/operator.h), so that the same devices serve another
// operator: the console's, a report's, the windows' message boxes.
class Devices {
  public:
    virtual ~Devices() = default;

    virtual EventLoop& loop() = 0;
    virtual SerialPort& serial() = 0;
    virtual ClientSocket& socket() = 0;
    virtual std::unique_ptr<Timer> make_timer() = 0;
    // The PC's network interfaces, asked each time the connection window opens.
    virtual std::vector<LocalInterface> local_interfaces() = 0;
};

}  // namespace quillon::platform
