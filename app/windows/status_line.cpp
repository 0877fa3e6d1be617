#include "app/windows/status_line.h"

#include <QFile>
#include <QFontMetrics>
#include <QtGlobal>

namespace quillon::app {

namespace {

constexpr int kSmallestPixelSize = 9;

// Where QUILLON_STATUS_LOG names a file, each new text of the status line is added to it as a
// line: a record of what the operator was told, for a bench's log or a support call, that works
// alike on Linux and Windows (a window program there has no standard error to write to).
void log_status_text(const QString& text) {
    const QString log_path = qEnvironmentVariable("QUILLON_STATUS_LOG");
    if (log_path.isEmpty()) {
        return;
    }
    // Opened for each line, so that a log moved away by a rotation is not written on.
    QFile log(log_path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write((text + QLatin1Char('\n')).toUtf8());
    }
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("InfoStatusBarPanel"));
    setTextFormat(Qt::PlainText);
    // Its text must never make the fixed-size window ask for more room.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLine::set_text(const QString& text) {
    if (text != whole_) {
        log_status_text(text);
    }
    whole_ = text;
    fit();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::fit() {
    const int room = contentsRect().width() - 2 * margin();
    QFont font = parentWidget() != nullptr ? parentWidget()->font() : QFont();
    int size = QFontInfo(font).pixelSize();
    while (size > kSmallestPixelSize && QFontMetrics(font).horizontalAdvance(whole_) > room) {
        font.setPixelSize(--size);
    }
    setFont(font);
    const QString shown = QFontMetrics(font).elidedText(whole_, Qt::ElideRight, room);
    setText(shown);
    setToolTip(shown == whole_ ? QString() : whole_);
}

}  // namespace quillon::app
