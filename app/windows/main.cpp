/*
 * Sets up the application, devices and windows in that order, then runs Qt's event loop.
 */
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/windows/MainUnit.h"
#include "app/windows/desktop_application.h"
#include "app/windows/desktop_platform.h"
#include "app/windows/pause_drawing.h"
#include "app/windows/qt_operator.h"

int main(int argc, char* argv[]) {
    using namespace quillon;
    QApplication application(argc, argv);
    app::set_up_desktop_application();

    app::QtOperator op;
    // Declared outside the try block, so the devices outlive the windows made from them.
    const auto devices = app::make_desktop_devices(app::draw_shown_windows);
    try {
        app::QuillonWindows windows = app::create_windows(*devices, op, {});
        op.set_owner(windows.QuillonForm.get());
        windows.QuillonForm->start();
        return QApplication::exec();
    } catch (const std::exception& error) {
        // Unwinding has already destroyed the windows, so the box has no parent.
        QMessageBox::critical(nullptr, QApplication::applicationName(),
                              QString::fromLocal8Bit(error.what()));
        return 0;
    }
}
