#pragma once

namespace quillon::app {

// Draws every window on screen again, at once and whole, without handling any event: what a
// fixed pause of the tool runs so that its windows stay drawn (uncovered, redrawn after a
// change made just before the pause) while nothing else is handled.
void draw_shown_windows();

}  // namespace quillon::app
