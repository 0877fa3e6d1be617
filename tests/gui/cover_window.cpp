// Shows a window of one colour titled "cover" until it is ended: the other window that
// scripts/gui-tour.sh moves over the tool's windows while the tool pauses.
//   cover_window
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel cover(QStringLiteral("another program's window"));
    cover.setWindowTitle(QStringLiteral("cover"));
    cover.setAlignment(Qt::AlignCenter);
    cover.setStyleSheet(QStringLiteral("background: #c80000; color: white; font-size: 16px"));
    cover.resize(260, 160);
    cover.move(960, 40);
    cover.show();
    return QApplication::exec();
}
