#include "app/windows/pause_drawing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

namespace quillon::app {

void draw_shown_windows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized()) {
            continue;
        }
        // Paints into the window's backing store and puts it on screen now; update()
        // would wait for the event loop, which a pause does not run.
        window->repaint();
        // The window's repaint leaves the viewport of a scroll area (the terminal pane) as it
        // was on screen: whatever covered it stayed there until the pause ended. Each viewport
        // is painted on its own.
        for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
            if (area->isVisible()) {
                area->viewport()->repaint();
            }
        }
    }
}

}  // namespace quillon::app
