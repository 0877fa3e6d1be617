#pragma once

#include <QElapsedTimer>
#include <cstdint>

#include "platform/event_loop.h"

namespace quillon::platform::qt {

// The one thread's Qt event loop. A QCoreApplication must exist while it is used.
class QtEventLoop : public EventLoop {
  public:
    QtEventLoop();

    void pump() override;
    void sleep_ms(int ms) override;
    int pass_until_event(int max_ms) override;
    std::int64_t now_ms() const override;

  private:
    QElapsedTimer clock_;
};

}  // namespace quillon::platform::qt
