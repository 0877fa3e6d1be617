#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/MainUnit.h"
#include "app/SplashUnit.h"
#include "app/qt_operator.h"
#include "platform/qt/qt_local_interfaces.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char* argv[]) {
    using namespace quillon;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    QApplication::setWindowIcon(app::quillon_icon());
    // The process ends from the close query or after an automatic run, never by the last
    // window closing: a hidden progress or connection window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    app::QtOperator op;
    platform::qt::QtPlatform platform(op);
    try {
        app::QuillonWindows windows =
            app::create_windows(platform, platform::qt::local_interfaces, {});
        op.set_owner(windows.QuillonForm.get());
        windows.QuillonForm->start();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QString::fromLocal8Bit(error.what()));
        return 0;
    }
}
