#include "app/terminal_widget/TerminalWidget.h"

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

constexpr int kPixelSize = 12;
// Below this a fixed-pitch face is no longer read at a glance.
constexpr int kSmallestFittedPixelSize = 9;

QColor to_qcolor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// The unit sends bytes; the pane shows them as a Windows terminal would, in code page 1252,
// so that every byte is one visible cell and the columns stay aligned.
QString to_text(const std::string& row) {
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
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z) {
        return static_cast<std::uint8_t>(event.key() - Qt::Key_A + 1);
    }
    return std::nullopt;
}

}  // namespace

TerminalWidget::TerminalWidget(TerminalPane& pane, TerminalKeys& keys, QWidget* parent)
    : QAbstractScrollArea(parent),
      pane_(pane),
      keys_(keys),
      redraw_(*viewport()),
      bells_heard_(pane.screen().bells()),
      font_chooser_([](const QFont& current, QWidget* owner) -> std::optional<QFont> {
          bool ok = false;
          const QFont chosen = QFontDialog::getFont(&ok, current, owner);
          return ok ? std::optional(chosen) : std::nullopt;
      }) {
    setObjectName("AdTerminal1");
    setFocusPolicy(Qt::StrongFocus);
    fit_own_font();
    cell_ = cell_size(font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    observer_ = pane_.add_observer([this] { model_changed(); });
    model_changed();
}

TerminalWidget::~TerminalWidget() {
    pane_.remove_observer(observer_);
}

// "Courier New" where the system has it; otherwise the font system's stand-in for it (Liberation
// Mono and Nimbus Mono PS are drawn to its measures) or another fixed-pitch face, each taken
// only when the face it resolves to really is fixed-pitch: a face that merely calls itself
// "Mono" may not be.
QFont TerminalWidget::default_font() {
    // The candidate in the pane's size, named by the face it resolves to (so that the font
    // dialog starts from what is shown), when that face is fixed-pitch.
    const auto fixed_pitch = [](QFont font) -> std::optional<QFont> {
        font.setPixelSize(kPixelSize);
        const QFontInfo resolved(font);
        if (!resolved.fixedPitch()) {
            return std::nullopt;
        }
        font.setFamilies({resolved.family()});
        return font;
    };
    QFont typewriter(QStringLiteral("Courier New"));
    typewriter.setStyleHint(QFont::TypeWriter);
    for (const QFont& candidate : {typewriter, QFont(QStringLiteral("Courier New")),
                                   QFontDatabase::systemFont(QFontDatabase::FixedFont)}) {
        if (const std::optional<QFont> font = fixed_pitch(candidate)) {
            return *font;
        }
    }
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
            if (const std::optional<QFont> font = fixed_pitch(QFont(family))) {
                return *font;
            }
        }
    }
    // No fixed-pitch face at all: the pane still keeps its columns, one character a cell.
    typewriter.setPixelSize(kPixelSize);
    return typewriter;
}

QFont TerminalWidget::font_fitting(int width) {
    QFont font = default_font();
    for (int size = kPixelSize; size >= kSmallestFittedPixelSize; --size) {
        font.setPixelSize(size);
        if (columns_width(cell_size(font).width()) <= width) {
            return font;
        }
    }
    // A view too narrow for the smallest readable size scrolls sideways instead.
    font.setPixelSize(kPixelSize);
    return font;
}

int TerminalWidget::columns_width(int cell_width) {
    // A glyph may reach a little beyond its cell: the last column gets room for that.
    return cell_width * TerminalScreen::kColumns + cell_width / 2 + 1;
}

QSize TerminalWidget::cell_size(const QFont& font) {
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(QChar('M'));
    if (!QFontInfo(font).fixedPitch()) {
        // A proportional face chosen in the font dialog: the widest character sets the cell.
        for (char16_t c = 32; c < 127; ++c) {
            width = std::max(width, metrics.horizontalAdvance(QChar(c)));
        }
    }
    return {std::max(width, 1), std::max(metrics.height(), 1)};
}

void TerminalWidget::TerminalFonts1Click() {
    if (const std::optional<QFont> chosen = font_chooser_(font(), this)) {
        setFont(*chosen);
    }
}

void TerminalWidget::fit_own_font() {
    if (!own_font_) {
        return;
    }
    const QFont fitted = font_fitting(viewport()->width());
    if (fitted != font()) {
        fitting_font_ = true;
        setFont(fitted);
        fitting_font_ = false;
    }
}

void TerminalWidget::model_changed() {
    setEnabled(pane_.view().enabled);
    const int bells = pane_.screen().bells();
    if (bells != bells_heard_) {
        bells_heard_ = bells;
        QApplication::beep();
    }
    update_scroll_ranges();
    redraw_.request();
}

void TerminalWidget::scrollContentsBy(int, int) {
    // The rows are drawn from the scroll bars' values at each draw.
    redraw_.request();
}

int TerminalWidget::visible_rows() const {
    return std::max(1, viewport()->height() / cell_.height());
}

// The rows, columns and scroll ranges follow from the viewport and the font. While the view
// shows the cursor it follows it, so that whatever the font the row where the newest output
// and the prompt are stays in view; a view the operator scrolled away stays where it is.
void TerminalWidget::update_scroll_ranges() {
    const TerminalScreen& screen = pane_.screen();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int rows = visible_rows();
    const bool following =
        followed_line_ >= vertical->value() && followed_line_ < vertical->value() + followed_rows_;
    vertical->setRange(0, std::max(0, static_cast<int>(screen.line_count()) - rows));
    vertical->setPageStep(rows);
    const int width = columns_width(cell_.width());
    horizontal->setRange(0, std::max(0, width - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(cell_.width());

    const int cursor_line = static_cast<int>(screen.scrollback_count()) + screen.cursor_row();
    if (following) {
        if (cursor_line < vertical->value()) {
            vertical->setValue(cursor_line);
        } else if (cursor_line >= vertical->value() + rows) {
            vertical->setValue(cursor_line - rows + 1);
        }
        // Column 0 shows whenever the cursor can be seen with it: a view left one column to
        // the right after a long row would hide every prompt and the first digit of a version.
        const int cursor_left = screen.cursor_column() * cell_.width();
        if (cursor_left + cell_.width() <= viewport()->width()) {
            horizontal->setValue(0);
        } else if (cursor_left < horizontal->value()) {
            horizontal->setValue(cursor_left);
        } else if (cursor_left + cell_.width() > horizontal->value() + viewport()->width()) {
            horizontal->setValue(cursor_left + cell_.width() - viewport()->width());
        }
    }
    followed_line_ = cursor_line;
    followed_rows_ = rows;
}

void TerminalWidget::paintEvent(QPaintEvent*) {
    const TerminalScreen& screen = pane_.screen();
    const TerminalView& view = pane_.view();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), to_qcolor(view.background));
    painter.setFont(font());
    painter.setPen(to_qcolor(view.text));
    const int ascent = QFontMetrics(font()).ascent();
    const int left = -horizontalScrollBar()->value();
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const int rows = visible_rows() + 1;  // and the one cut by the bottom edge, if any
    const int first_column = std::max(0, -left / cell_.width());
    const int last_column =
        std::min(TerminalScreen::kColumns, (viewport()->width() - left) / cell_.width() + 1);
    for (int r = 0; r < rows; ++r) {
        const std::size_t line = first + static_cast<std::size_t>(r);
        if (line >= screen.line_count()) {
            break;
        }
        // One character a cell, so that the columns hold in any font.
        const QString text = to_text(screen.line(line));
        const int columns = std::min(last_column, static_cast<int>(text.size()));
        for (int column = first_column; column < columns; ++column) {
            const QChar character = text[column];
            if (character != QLatin1Char(' ')) {
                painter.drawText(left + column * cell_.width(), r * cell_.height() + ascent,
                                 QString(character));
            }
        }
    }
    const std::size_t cursor_line =
        screen.scrollback_count() + static_cast<std::size_t>(screen.cursor_row());
    if (hasFocus() && cursor_line >= first &&
        cursor_line < first + static_cast<std::size_t>(rows)) {
        const int top = static_cast<int>(cursor_line - first) * cell_.height();
        painter.fillRect(left + screen.cursor_column() * cell_.width(), top + ascent + 1,
                         cell_.width(), 2, to_qcolor(view.text));
    }
}

void TerminalWidget::keyPressEvent(QKeyEvent* event) {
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
    if (!typed) {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent*) {
    pane_.AdTerminal1DblClick();
}

void TerminalWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    fit_own_font();
    update_scroll_ranges();
}

void TerminalWidget::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A font set from outside (the font dialog) is the operator's: it stays as chosen.
        own_font_ = own_font_ && fitting_font_;
        cell_ = cell_size(font());
        update_scroll_ranges();
        viewport()->update();
    }
}

}  // namespace quillon::app
