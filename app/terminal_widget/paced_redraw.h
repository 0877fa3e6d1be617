#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

namespace quillon::app {

// Redraws a widget at the pace of the display it is on, not at the pace of the requests: a
// unit that floods its line delivers a block every millisecond or two, and drawing the pane
// for each would keep a core busy. A request after a quiet moment is drawn at once (a typed
// key echoes without delay); requests within one frame of that draw are drawn together at the
// frame's end.
class PacedRedraw : public QObject {
  public:
    explicit PacedRedraw(QWidget& widget);

    void request();

  private:
    int frame_ms() const;
    void frame_ended();

    QWidget& widget_;
    QTimer frame_;
    bool pending_ = false;
};

}  // namespace quillon::app
