/*
 * Centres a window on the primary screen, or leaves it in place when there is none.
 */
#include "app/windows/centre_on_screen.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace quillon::app {

void centre_on_screen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Uses the frame because move() positions the frame's corner.
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

}  // namespace quillon::app
