#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>
#include <array>

#include "app/presenters/ethernet_window_presenter.h"
#include "link/ethernet_connection.h"

namespace quillon::app {

// The Ethernet connection window. It draws its presenter's view, hands the operator's typing,
// focus moves and clicks to the presenter, and is redrawn on every change of the view.
class TClientSocketForm : public QWidget {
    Q_OBJECT

  public:
    explicit TClientSocketForm(link::EthernetConnection& connection, QWidget* parent = nullptr);
    ~TClientSocketForm() override;

    presenters::EthernetWindowPresenter& presenter() { return presenter_; }
    void refresh();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Return in a field or on the focused button presses Connect.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* add_field(const char* name, presenters::EthernetField which, int max_length, int x,
                         int width);
    void field_exit(presenters::EthernetField which);
    void press_connect();
    QLineEdit* field(presenters::EthernetField which) const;

    presenters::EthernetWindowPresenter presenter_;
    std::array<QLineEdit*, 4> ip_edits_{};
    QLineEdit* PortNumberTxEdit_ = nullptr;
    QPushButton* ConnectButton_ = nullptr;
    QPushButton* DisconnectButton_ = nullptr;
    QStatusBar* EnetStatusBar_ = nullptr;
    // A box opened on leaving a field takes the focus away again: one check at a time.
    bool in_field_exit_ = false;
};

}  // namespace quillon::app
