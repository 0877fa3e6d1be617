#pragma once

#include <QLabel>
#include <QString>

namespace quillon::app {

// The one panel of the main window's status line. It holds the tool's text until the tool
// replaces it: a label, not a passing status bar message, which Qt clears whenever the mouse
// crosses a menu item. A text wider than the panel is set in a smaller font down to a legible
// size, and only then shortened with "...", the whole text staying in its tool tip.
class StatusLine : public QLabel {
    Q_OBJECT

  public:
    explicit StatusLine(QWidget* parent = nullptr);

    void set_text(const QString& text);
    // The whole text, as the tool last set it.
    const QString& whole_text() const { return whole_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fit();

    QString whole_;
};

}  // namespace quillon::app
