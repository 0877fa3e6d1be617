#include "app/windows/qt_operator.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace quillon::app {

namespace {

QString from(const std::string& text) {
    return QString::fromStdString(text);
}

// The tool's texts break lines with a lone carriage return, which a Qt box would not show.
QString box_text(const std::string& text) {
    QString shown = from(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Gives the keyboard back to the window a box belonged to once the box has closed. Left to
// itself a window manager hands it to a window of its own choice (openbox: the main window),
// and the keys typed next are lost; without one, no window may have it at all.
class KeyboardBack {
  public:
    explicit KeyboardBack(QWidget* owner) : owner_(owner) {}
    ~KeyboardBack() {
        if (owner_ != nullptr && owner_->isVisible()) {
            owner_->activateWindow();
        }
    }
    KeyboardBack(const KeyboardBack&) = delete;
    KeyboardBack& operator=(const KeyboardBack&) = delete;

    QWidget* owner() const { return owner_; }

  private:
    QPointer<QWidget> owner_;
};

}  // namespace

QString qt_file_filter(const std::string& filter) {
    // Pairs of description and pattern; Qt reads the patterns from the descriptions.
    const QStringList parts = from(filter).split(QLatin1Char('|'));
    QStringList descriptions;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        descriptions.append(parts[i]);
    }
    return descriptions.join(QStringLiteral(";;"));
}

QWidget* QtOperator::box_owner() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            qobject_cast<QMessageBox*>(window) == nullptr) {
            return window;
        }
    }
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible()) {
        return active;
    }
    return owner_;
}

void QtOperator::message(const std::string& text) {
    const KeyboardBack back(box_owner());
    QMessageBox::information(back.owner(), QApplication::applicationName(), box_text(text));
}

bool QtOperator::ask_ok_cancel(const std::string& title, const std::string& text) {
    const KeyboardBack back(box_owner());
    return QMessageBox::question(back.owner(), from(title), box_text(text),
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool QtOperator::ask_yes_no(const std::string& title, const std::string& text) {
    const KeyboardBack back(box_owner());
    return QMessageBox::question(back.owner(), from(title), box_text(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> QtOperator::choose_file(const std::string& filter,
                                                   const std::string& initial_dir) {
    const KeyboardBack back(box_owner());
    const QString path = QFileDialog::getOpenFileName(back.owner(), QString(), from(initial_dir),
                                                      qt_file_filter(filter));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace quillon::app
