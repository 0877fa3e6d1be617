/*
 * Builds a fixed-size tool window from labels at pixel positions and keeps them in step with the
 * presenter. The constructor makes the widgets, registers refresh as the presenter's observer and
 * then calls it once for the present state; the destructor takes the observer away again. Each
 * refresh writes the whole view into the widgets, with rate_text composing the bottom line.
 */
#include "app/windows/Progress.h"

#include <algorithm>

#include "app/presenters/progress_texts.h"
#include "app/windows/designed_fonts.h"

namespace quillon::app {

namespace {

constexpr int kClientWidth = 430;
constexpr int kClientHeight = 154;
constexpr int kTextPixelSize = 11;
constexpr int kTitlePixelSize = 15;

}  // namespace

// Waiting for CTS wins over a known rate. Without a rate the text is empty, even when a time left
// is known.
QString rate_text(const presenters::ProgressView& view) {
    if (view.waiting_for_cts) {
        return QStringLiteral("Waiting for CTS...");
    }
    if (!view.bytes_per_second) {
        return QString();
    }
    // A kB is 1000 bytes here: 12500 bytes per second gives "12.5 kB/s".
    QString text = QStringLiteral("%1 kB/s").arg(*view.bytes_per_second / 1000.0, 0, 'f', 1);
    if (view.ms_left) {
        // Rounds up, so a last 1 ms still shows as 0:01: 41200 ms gives 42199 / 1000 = 42, shown
        // as 0:42. Minutes do not roll over into hours; 3700 seconds read 61:40.
        const std::int64_t seconds = (*view.ms_left + 999) / 1000;
        text += QStringLiteral(", %1:%2 left")
                    .arg(seconds / 60)
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

// The form keeps a reference to the presenter and uses it again in its destructor, so the
// presenter must outlive the form.
TProgressForm::TProgressForm(presenters::ProgressPresenter& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), model_(model) {
    setObjectName(QStringLiteral("ProgressForm"));
    setFixedSize(kClientWidth, kClientHeight);
    move(0, 0);
    const QFont text_font = comic_sans(kTextPixelSize);

    auto* title = add_label("Label1", QString::fromUtf8(presenters::kProgressTitle),
                            comic_sans(kTitlePixelSize), 0, 4, kClientWidth);
    title->setAlignment(Qt::AlignHCenter);

    FileProgressBar_ = new QProgressBar(this);
    FileProgressBar_->setObjectName(QStringLiteral("FileProgressBar"));
    FileProgressBar_->setGeometry(8, 28, kClientWidth - 16, 18);
    FileProgressBar_->setRange(0, 100);

    add_label("Label2", QString::fromUtf8(presenters::kFileNameCaption), text_font, 8, 54, 88);
    BlockNameLabel_ = add_label("BlockNameLabel", QString(), text_font, 96, 54, 142);
    add_label("Label6", QString::fromUtf8(presenters::kFileSizeCaption), text_font, 244, 54, 90);
    FileSizeLabel_ = add_label("FileSizeLabel", QString(), text_font, 334, 54, 90);
    add_label("Label3", QString::fromUtf8(presenters::kChecksumCaption), text_font, 8, 76, 80);
    ChecksumLabel_ = add_label("ChecksumLabel", QString(), text_font, 96, 76, 142);
    add_label("Label4", QString::fromUtf8(presenters::kLoadAddressCaption), text_font, 244, 76, 90);
    LoadAddressLabel_ = add_label("LoadAddressLabel", QString(), text_font, 334, 76, 90);
    add_label("Label7", QString::fromUtf8(presenters::kDateModifiedCaption), text_font, 8, 98, 88);
    DateModifiedLabel_ = add_label("DateModifiedLabel", QString(), text_font, 96, 98, 326);
    // This row stays hidden and refresh does not fill it. The rate line overlaps it (y 128 to 148
    // against 120 to 140), so showing it would draw one text over the other.
    add_label("Label5", QStringLiteral("File Path :"), text_font, 8, 120, 80)->hide();
    add_label("FilePathLabel", QString(), text_font, 88, 120, 150)->hide();
    RateLabel_ = add_label("RateLabel", QString(), text_font, 8, 128, kClientWidth - 16);

    // Nothing shows or enables it; the transfer's abort signal is raised elsewhere.
    auto* cancel = new QPushButton(QString::fromUtf8(presenters::kCancelCaption), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(kClientWidth - 80, 124, 72, 24);
    cancel->setEnabled(false);
    cancel->hide();
    connect(cancel, &QPushButton::clicked, this, [this] { model_.CancelButtonClick(); });

    // Comes after the last widget is made, because refresh writes through all the widget pointers.
    model_.set_observer([this](const presenters::ProgressView& view) { refresh(view); });
    refresh(model_.view());
}

TProgressForm::~TProgressForm() {
    // The observer captured this window's pointer; left in place, the next change would call into
    // a destroyed object.
    model_.set_observer(nullptr);
}

// The label is a child of the form, which deletes it; callers keep the pointer only to change the
// text.
QLabel* TProgressForm::add_label(const char* name, const QString& text, const QFont& font, int x,
                                 int y, int width) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setGeometry(x, y, width, 20);
    return label;
}

void TProgressForm::refresh(const presenters::ProgressView& view) {
    setWindowTitle(QString::fromStdString(view.caption));
    BlockNameLabel_->setText(QString::fromStdString(view.BlockNameLabel));
    FileSizeLabel_->setText(QString::fromStdString(view.FileSizeLabel));
    ChecksumLabel_->setText(QString::fromStdString(view.ChecksumLabel));
    LoadAddressLabel_->setText(QString::fromStdString(view.LoadAddressLabel));
    DateModifiedLabel_->setText(QString::fromStdString(view.DateModifiedLabel));
    // The maximum goes first because QProgressBar ignores a value outside its range: moving from
    // 100 to 300 with position 250, the value would be dropped if it were set before.
    FileProgressBar_->setMaximum(view.bar_maximum);
    // Capped for the same reason: position 310 of 300 draws a full bar instead of leaving the old
    // value.
    FileProgressBar_->setValue(std::min(view.bar_position, view.bar_maximum));
    RateLabel_->setText(rate_text(view));
    // Comes last, so that a window being shown already has its new texts.
    if (view.visible != isVisible()) {
        setVisible(view.visible);
    }
}

}  // namespace quillon::app
