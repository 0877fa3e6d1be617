#pragma once

#include <QLabel>
#include <QWidget>

#include "link/serial_view.h"

namespace quillon::app {

// "Information": the notice that shows while a COM port is probed. It draws the notice the
// serial port selection keeps; refresh() picks up its changes.
class TInfoForm : public QWidget {
    Q_OBJECT

  public:
    explicit TInfoForm(const link::NoticeWindow& notice, QWidget* parent = nullptr);

    void refresh();

  private:
    const link::NoticeWindow& notice_;
    QLabel* Label1_;
};

}  // namespace quillon::app
