/*
 * Draws the terminal pane's rows in a scrollable Qt widget and hands keystrokes and double clicks
 * on. No text is copied here: a pane change arrives through the observer, model_changed refreshes
 * the enabled state, the bell and the scroll ranges and asks for a repaint, and paintEvent then
 * reads the rows from the pane. The vertical scroll bar's value is the index of the first line
 * drawn, so the scroll position has no second home. Pane and key handler must outlive the widget,
 * whose destructor still calls the pane.
 */
#include "app/TerminalWidget.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>

namespace quillon::app {

namespace {

QColor to_qcolor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// The unit sends bytes; the pane shows them as a Windows terminal would, in code page 1252,
// so that every byte is one visible cell and the columns stay aligned.
QString to_text(const std::string& row) {
    // Index 0 stands for byte 127 and the last entry for 159; outside that range code page 1252
    // agrees with Latin-1, so the byte itself is the code point. Byte 128 takes entry 1, the euro
    // sign. Bytes without a character of their own become '?', which keeps the cell count equal to
    // the byte count.
    static constexpr std::array<char16_t, 33> kFrom127 = {
        u'\u2302', u'\u20ac', u'?',      u'\u201a', u'\u0192', u'\u201e', u'\u2026',
        u'\u2020', u'\u2021', u'\u02c6', u'\u2030', u'\u0160', u'\u2039', u'\u0152',
        u'?',      u'\u017d', u'?',      u'?',      u'\u2018', u'\u2019', u'\u201c',
        u'\u201d', u'\u2022', u'\u2013', u'\u2014', u'\u02dc', u'\u2122', u'\u0161',
        u'\u203a', u'\u0153', u'?',      u'\u017e', u'\u0178'};
    QString text(static_cast<qsizetype>(row.size()), QChar(' '));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto byte = static_cast<unsigned char>(row[i]);
        text[static_cast<qsizetype>(i)] =
            byte >= 127 && byte < 160 ? QChar(kFrom127[byte - 127]) : QChar(byte);
    }
    return text;
}

// Keys whose byte does not depend on the keyboard layout.
std::optional<std::uint8_t> special_key(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Escape:
            return 27;
        default:
            break;
    }
    // Control with a letter gives the classic control codes 1 to 26: Ctrl+C is 67 - 65 + 1 = 3. Qt
    // reports the same key code with or without Shift, so one range check covers both.
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z) {
        return static_cast<std::uint8_t>(event.key() - Qt::Key_A + 1);
    }
    return std::nullopt;
}

}  // namespace

// The bell count starts at the pane's present value, so bells rung before the widget existed stay
// silent. setFont can already send a font change that reads the pane, which is why the pane is
// bound in the initialiser list. The observer reports later changes, hence the direct
// model_changed call for the first state.
TerminalWidget::TerminalWidget(TerminalPane& pane, TerminalKeys& keys, QWidget* parent)
    : QAbstractScrollArea(parent),
      pane_(pane),
      keys_(keys),
      bells_heard_(pane.screen().bells()),
      font_chooser_([](const QFont& current, QWidget* owner) -> std::optional<QFont> {
          bool ok = false;
          const QFont chosen = QFontDialog::getFont(&ok, current, owner);
          return ok ? std::optional(chosen) : std::nullopt;
      }) {
    setObjectName("AdTerminal1");
    setFocusPolicy(Qt::StrongFocus);
    setFont(default_font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    observer_ = pane_.add_observer([this] { model_changed(); });
    model_changed();
}

TerminalWidget::~TerminalWidget() {
    // The observer's lambda holds this widget's pointer; left registered, it would be called on a
    // destroyed object.
    pane_.remove_observer(observer_);
}

QFont TerminalWidget::default_font() {
    // Cursor position and horizontal range are computed from the width of one 'M', so the fallback
    // must be a fixed-pitch font too.
    QFont font = QFontDatabase::hasFamily("Courier New")
                     ? QFont("Courier New")
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void TerminalWidget::TerminalFonts1Click() {
    // A cancelled dialog yields nothing and the font stays. After a change, changeEvent measures
    // the scroll ranges again, so no more is needed here.
    if (const std::optional<QFont> chosen = font_chooser_(font(), this)) {
        setFont(*chosen);
    }
}

void TerminalWidget::model_changed() {
    setEnabled(pane_.view().enabled);
    const int bells = pane_.screen().bells();
    // The bell is a running count, not a flag: going from 2 to 5 between two notifications gives
    // one beep and remembers 5.
    if (bells != bells_heard_) {
        bells_heard_ = bells;
        QApplication::beep();
    }
    update_scroll_ranges();
    viewport()->update();
}

void TerminalWidget::update_scroll_ranges() {
    const TerminalScreen& screen = pane_.screen();
    QScrollBar* vertical = verticalScrollBar();
    // A view at the bottom follows new rows; one scrolled back stays where the operator put it.
    const bool at_bottom = vertical->value() == vertical->maximum();
    // The old maximum has to be compared before this call moves it. With 10 scrollback rows and
    // the value at 10, an 11th row takes the view to 11; a value of 4 stays at 4.
    vertical->setRange(0, static_cast<int>(screen.scrollback_count()));
    vertical->setPageStep(TerminalScreen::kRows);
    if (at_bottom) {
        vertical->setValue(vertical->maximum());
    }
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QChar('M')) * TerminalScreen::kColumns;
    // The range is the part of a full row that does not fit: 560 pixels in a viewport of 500 give
    // 0 to 60, and a wide enough viewport gives 0.
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TerminalWidget::paintEvent(QPaintEvent*) {
    const TerminalScreen& screen = pane_.screen();
    const TerminalView& view = pane_.view();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), to_qcolor(view.background));
    painter.setFont(font());
    painter.setPen(to_qcolor(view.text));
    const QFontMetrics metrics(font());
    const int left = -horizontalScrollBar()->value();
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    for (int r = 0; r < TerminalScreen::kRows; ++r) {
        const std::size_t line = first + static_cast<std::size_t>(r);
        // The screen may hold fewer lines than the pane has rows; the rest stays background.
        if (line >= screen.line_count()) {
            break;
        }
        // drawText takes the baseline, not the top of the row, so the ascent is added.
        painter.drawText(left, r * metrics.height() + metrics.ascent(), to_text(screen.line(line)));
    }
    const std::size_t cursor_line =
        screen.scrollback_count() + static_cast<std::size_t>(screen.cursor_row());
    // Testing against first also keeps the unsigned subtraction below from wrapping when the view
    // starts beyond the cursor.
    if (hasFocus() && cursor_line >= first && cursor_line < first + TerminalScreen::kRows) {
        const int cell = metrics.horizontalAdvance(QChar('M'));
        const int top = static_cast<int>(cursor_line - first) * metrics.height();
        painter.fillRect(left + screen.cursor_column() * cell, top + metrics.ascent() + 1, cell, 2,
                         to_qcolor(view.text));
    }
}

void TerminalWidget::keyPressEvent(QKeyEvent* event) {
    // These keys are settled before the event's text is looked at, so one press never sends both a
    // fixed byte and its text.
    if (const std::optional<std::uint8_t> key = special_key(*event)) {
        keys_.AdTerminal1KeyPress(*key);
        return;
    }
    const QString text = event->text();
    bool typed = false;
    for (const QChar character : text) {
        // A character beyond Latin-1 has no byte the unit would understand.
        if (character.unicode() < 256) {
            keys_.AdTerminal1KeyPress(static_cast<std::uint8_t>(character.unicode()));
            typed = true;
        }
    }
    // Keys that sent nothing, such as arrows and page keys without text, go to the base class,
    // which scrolls with them.
    if (!typed) {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent*) {
    pane_.AdTerminal1DblClick();
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The horizontal range depends on the viewport's width, which has just changed.
    update_scroll_ranges();
}

void TerminalWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        update_scroll_ranges();
        viewport()->update();
    }
}

}  // namespace quillon::app
