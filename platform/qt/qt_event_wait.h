#pragma once

namespace quillon::platform::qt {

// Handles Qt's events as they come for up to `max_ms` milliseconds, sleeping in between, and
// returns once at least one millisecond has passed and an event has been handled, or when the
// time is up. Answers the whole milliseconds that passed, from 1 to max_ms (a timer that
// fires late does not make the answer larger).
//
// A wait built on it wakes when data, a timer or the operator needs it instead of every
// millisecond: on a virtual machine each wake-up alone costs about 25 us of CPU.
int handle_events_for_up_to(int max_ms);

}  // namespace quillon::platform::qt
