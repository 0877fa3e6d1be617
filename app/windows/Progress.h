#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "app/presenters/progress_presenter.h"

namespace quillon::app {

// The progress window of a transfer. It draws what the progress presenter shows and is redrawn
// on every change of it, also in the middle of a transfer.
class TProgressForm : public QWidget {
    Q_OBJECT

  public:
    explicit TProgressForm(presenters::ProgressPresenter& model, QWidget* parent = nullptr);
    ~TProgressForm() override;

    void refresh(const presenters::ProgressView& view);

  private:
    QLabel* add_label(const char* name, const QString& text, const QFont& font, int x, int y,
                      int width);

    presenters::ProgressPresenter& model_;
    QProgressBar* FileProgressBar_;
    QLabel* BlockNameLabel_;
    QLabel* FileSizeLabel_;
    QLabel* ChecksumLabel_;
    QLabel* LoadAddressLabel_;
    QLabel* DateModifiedLabel_;
    QLabel* RateLabel_;
};

// "12.5 kB/s, 0:42 left", "Waiting for CTS...": what the bar does not tell.
QString rate_text(const presenters::ProgressView& view);

}  // namespace quillon::app
