#pragma once

class QWidget;

namespace quillon::app {

// Moves a window so that its frame stands in the middle of the primary screen's free area.
void centre_on_screen(QWidget& window);

}  // namespace quillon::app
