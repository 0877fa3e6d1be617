#include "app/windows/status_line.h"

#include <QFontMetrics>

namespace quillon::app {

namespace {

constexpr int kSmallestPixelSize = 9;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("InfoStatusBarPanel"));
    setTextFormat(Qt::PlainText);
    // Its text must never make the fixed-size window ask for more room.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLine::set_text(const QString& text) {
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
