#include "app/windows/pause_drawing.h"

#include <QApplication>
#include <QWidget>

namespace quillon::app {

void draw_shown_windows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized()) {
            // Paints into the window's backing store and puts it on screen now; update()
            // would wait for the event loop, which a pause does not run.
            window->repaint();
        }
    }
}

}  // namespace quillon::app
