#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

namespace quillon::app {

// Why a test of what a real X display shows cannot run here; empty when it can.
inline std::string real_display_missing() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return "needs a real X display (scripts/with-x-display.sh)";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        return "needs xdotool for real input (scripts/install-deps.sh installs it)";
    }
    return {};
}

// Real input through the X server, as a person's mouse and keyboard give it: the keys go to
// whichever window the server (or the window manager) has given the focus.
inline bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// openbox on the display for as long as this lives, managing the windows already shown.
class WindowManager {
  public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
            // The windows it gave up need a moment to be mapped plain again.
            QTest::qWait(300);
        }
    }

    // Starts openbox and waits until it has framed `shown`; why it could not, or empty.
    std::string start(QWidget& shown) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            return "openbox is not installed (scripts/install-deps.sh installs it)";
        }
        process_.start(openbox, {QStringLiteral("--sm-disable")});
        if (!process_.waitForStarted(5000)) {
            return "openbox did not start";
        }
        const bool framed =
            QTest::qWaitFor([&] { return !shown.windowHandle()->frameMargins().isNull(); }, 10000);
        if (!framed) {
            return "openbox did not frame the window";
        }
        QTest::qWait(300);
        return {};
    }

  private:
    QProcess process_;
};

// How many pixels of `window` the screen shows as the window draws them: all of them when
// nothing covers it.
inline double share_shown_on_screen(QWidget& window) {
    const QImage own = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect where(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, where.x(), where.y(), where.width(), where.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    if (screen.size() != own.size()) {
        return 0.0;
    }
    int same = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            same += own.pixel(x, y) == screen.pixel(x, y) ? 1 : 0;
        }
    }
    return static_cast<double>(same) / (own.width() * own.height());
}

}  // namespace quillon::app
