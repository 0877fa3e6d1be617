#pragma once

#include <QTimer>

#include "platform/timer.h"

namespace quillon::platform::qt {

// A repeating QTimer; its handler runs when the thread handles events.
class QtTimer : public Timer {
  public:
    QtTimer();

    void set_interval(int ms) override;
    int interval() const override;
    void set_enabled(bool enabled) override;
    bool enabled() const override;
    void on_timeout(Handler handler) override;

  private:
    QTimer timer_;
    Handler handler_;
};

}  // namespace quillon::platform::qt
