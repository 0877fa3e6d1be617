// The desktop tool started as app/main.cpp starts it, with one addition: once the main
// window has been drawn for the first time, the program prints "shown NANOSECONDS"
// (CLOCK_MONOTONIC) and ends. quillon-bench-startup sets that time against the moment it
// started the program. Run it where QuillonDefault.ini switches the port probe off.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/windows/MainUnit.h"
#include "app/windows/desktop_application.h"
#include "app/windows/qt_operator.h"
#include "bench/child_process.h"
#include "platform/qt/qt_platform.h"

namespace {

// Notes the first paint of the main window or of anything in it; the report waits for the
// end of that pass of the event loop, when the drawn window has been handed to the screen.
class FirstPaintOf : public QObject {
  public:
    explicit FirstPaintOf(const QWidget& window) : window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            painted_ = true;
            QTimer::singleShot(0, this, [] {
                std::printf("shown %lld\n", static_cast<long long>(quillon::bench::monotonic_ns()));
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return false;
    }

  private:
    const QWidget& window_;
    bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    using namespace quillon;
    QApplication application(argc, argv);
    app::set_up_desktop_application();

    app::QtOperator op;
    platform::qt::QtPlatform devices;
    app::QuillonWindows windows = app::create_windows(devices, op, {});
    op.set_owner(windows.QuillonForm.get());
    FirstPaintOf first_paint(*windows.QuillonForm);
    application.installEventFilter(&first_paint);
    windows.QuillonForm->start();
    return QApplication::exec();
}
