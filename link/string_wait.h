#pragma once

#include <functional>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/serial_port.h"

namespace quillon::link {

// Waits up to `ticks` (platform::ticks_to_ms) for `text` (case-sensitive) to arrive on
// `port`, handling events meanwhile. No data handler runs during the wait; the bytes examined
// are consumed, and what follows the text reaches the handlers once the wait has ended. A wait
// may begin inside another one (a timer's handler that waits itself): the outer one then
// still holds the input. Ends early, as not found, when the port closes (its device gone) or
// when `stop` answers true: a stop asked for must not sit out a 22 s prompt wait. True when
// the text arrived in time.
bool wait_for_string(platform::SerialPort& port, platform::EventLoop& loop, std::string_view text,
                     int ticks, const std::function<bool()>& stop = {});

}  // namespace quillon::link
