#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <functional>
#include <optional>

#include "app/terminal_widget/paced_redraw.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_pane.h"

namespace quillon::app {

// The terminal pane AdTerminal1: draws the pane's rows in its colours, scrolls through the
// scroll-back, passes typed keys to the key handling, and clears on a double click. The model
// does the work; this only draws it and forwards events.
class TerminalWidget : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Asks the operator for a font, starting from the current one; nothing when cancelled.
    using FontChooser = std::function<std::optional<QFont>(const QFont& current, QWidget* parent)>;

    TerminalWidget(TerminalPane& pane, TerminalKeys& keys, QWidget* parent = nullptr);
    ~TerminalWidget() override;

    // "Courier New", 12 pixels high; a fixed-pitch stand-in where that family is missing.
    static QFont default_font();
    // The face of default_font() in the largest size, up to its 12 pixels, in which all 80
    // columns fit into `width` pixels.
    static QFont font_fitting(int width);
    // How wide the 80 columns are drawn with cells `cell_width` pixels wide.
    static int columns_width(int cell_width);
    // The size of one character cell of the pane in `font`.
    static QSize cell_size(const QFont& font);

    // "Terminal" > "Terminal Fonts...": the chosen font with all its attributes, or no change
    // when the operator cancels. The font dialog unless another chooser is set.
    void TerminalFonts1Click();
    void set_font_chooser(FontChooser chooser) { font_chooser_ = std::move(chooser); }

    // Whether the pane still uses its own font, fitted to its width, rather than one chosen in
    // the font dialog.
    bool has_own_font() const { return own_font_; }

    // The main window's clear_terminal, and the "Clear" menu item.
    Q_INVOKABLE void clear() { pane_.Clear1Click(); }

    QSize sizeHint() const override { return {513, 281}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab is a key for the unit, not a move to the next control.
    bool focusNextPrevChild(bool) override { return false; }

  private:
    void model_changed();
    // The pane's own font follows the width of the view, so that no column is ever hidden.
    void fit_own_font();
    void update_scroll_ranges();
    // Rows wholly in view.
    int visible_rows() const;

    TerminalPane& pane_;
    TerminalKeys& keys_;
    PacedRedraw redraw_;
    int observer_ = 0;
    int bells_heard_ = 0;
    QSize cell_{1, 1};
    // The cursor's line and the rows in view at the last update: a view that showed the
    // cursor then follows it.
    int followed_line_ = 0;
    int followed_rows_ = 1;
    FontChooser font_chooser_;
    bool own_font_ = true;
    bool fitting_font_ = false;
};

}  // namespace quillon::app
