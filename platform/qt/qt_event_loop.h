#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>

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
    std::int64_t now_us() const override;

    // What keeps the windows drawn while a fixed pause lasts. It must only draw: a pause
    // handles no data, no timer, no socket event and no input, and neither may it.
    void draw_during_pauses(std::function<void()> draw) { draw_ = std::move(draw); }

  private:
    QElapsedTimer clock_;
    std::function<void()> draw_;
    std::int64_t last_drawn_ms_ = 0;
};

}  // namespace quillon::platform::qt
