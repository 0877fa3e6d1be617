/*
 * Keeps a small always-on-top notice window in step with the NoticeWindow it was given. The window
 * stores a reference, not a copy, so the notice must outlive it, and refresh() must be called
 * after a change.
 */
#include "app/windows/InfoUnit.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include "app/windows/centre_on_screen.h"

namespace quillon::app {

namespace {

constexpr int kClientWidth = 472;
constexpr int kClientHeight = 52;
constexpr int kLabelPixelSize = 16;

}  // namespace

TInfoForm::TInfoForm(const presenters::NoticeWindow& notice, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      notice_(notice),
      Label1_(new QLabel(this)) {
    setObjectName(QStringLiteral("InfoForm"));
    setFixedSize(kClientWidth, kClientHeight);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(kLabelPixelSize);
    font.setBold(true);
    Label1_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1_);
    refresh();
}

void TInfoForm::refresh() {
    setWindowTitle(QString::fromStdString(notice_.Caption));
    Label1_->setText(QString::fromStdString(notice_.Label1));
    // Showing, centring and raising happen only on the change from hidden to visible. A repeated
    // refresh() with the notice still up changes the texts and leaves the window where it is.
    if (notice_.visible && !isVisible()) {
        show();
        centre_on_screen(*this);
        raise();
    } else if (!notice_.visible && isVisible()) {
        hide();
    }
}

}  // namespace quillon::app
