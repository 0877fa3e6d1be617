#include "app/windows/desktop_application.h"

#include <QApplication>

#include "app/windows/SplashUnit.h"
#include "settings/branding.h"

namespace quillon::app {

void set_up_desktop_application() {
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setWindowIcon(quillon_icon());
    // The process ends from the close query or after an automatic run, never by the last
    // window closing: a hidden progress or connection window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace quillon::app
