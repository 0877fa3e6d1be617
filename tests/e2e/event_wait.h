#pragma once

#include <functional>

namespace quillon::e2e {

// Handles events until `done` holds or `timeout_ms` have passed; answers whether it holds.
bool wait_until(const std::function<bool()>& done, int timeout_ms);

// Handles events for `ms` milliseconds.
void handle_events_for(int ms);

}  // namespace quillon::e2e
