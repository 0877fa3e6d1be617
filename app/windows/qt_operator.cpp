#include "app/windows/qt_operator.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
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

void QtOperator::message(const std::string& text) {
    QMessageBox::information(owner_, QApplication::applicationName(), box_text(text));
}

bool QtOperator::ask_ok_cancel(const std::string& title, const std::string& text) {
    return QMessageBox::question(owner_, from(title), box_text(text),
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool QtOperator::ask_yes_no(const std::string& title, const std::string& text) {
    return QMessageBox::question(owner_, from(title), box_text(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> QtOperator::choose_file(const std::string& filter,
                                                   const std::string& initial_dir) {
    const QString path =
        QFileDialog::getOpenFileName(owner_, QString(), from(initial_dir), qt_file_filter(filter));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace quillon::app
