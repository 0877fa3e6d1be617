// Takes a picture of the whole screen of the display it runs on, after an optional delay:
//   screen_grab FILE.png [DELAY_MS]
// The window tests use it to see what a real X server shows while the tool cannot look itself,
// and scripts/gui-tour.sh for its screenshots.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: screen_grab FILE.png [DELAY_MS]\n");
        return 2;
    }
    if (arguments.size() == 3) {
        QThread::msleep(arguments[2].toULong());
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(arguments[1])) {
        std::fprintf(stderr, "screen_grab: no picture of the screen could be saved\n");
        return 1;
    }
    return 0;
}
