#pragma once

#include <QLabel>
#include <QWidget>

#include "app/presenters/main_window_view.h"

namespace quillon::app {

// "Information": the notice that shows while a COM port is probed. It draws the notice the
// serial port selection keeps; refresh() picks up its changes.
class TInfoForm : public QWidget {
    Q_OBJECT

  public:
    explicit TInfoForm(const presenters::NoticeWindow& notice, QWidget* parent = nullptr);

    void refresh();

  private:
    const presenters::NoticeWindow& notice_;
    QLabel* Label1_;
};

}  // namespace quillon::app
