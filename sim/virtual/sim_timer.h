/*
 * A repeating timer in virtual time whose ticks run inside the loop's pump(), so a late pump
 * shifts the following ticks too.
 */
#pragma once

#include "platform/timer.h"
#include "sim/virtual/sim_event_loop.h"

namespace quillon::sim {

class SimTimer : public platform::Timer {
  public:
    explicit SimTimer(SimEventLoop& loop) : loop_(loop) {}
    // The queued tick captures this, so it must not outlive the timer; the loop must.
    ~SimTimer() override { disarm(); }

    void set_interval(int ms) override;
    int interval() const override { return interval_; }
    void set_enabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void on_timeout(Handler handler) override { handler_ = std::move(handler); }

    int fired() const { return fired_; }

  private:
    void arm();
    void disarm();

    SimEventLoop& loop_;
    Handler handler_;
    int interval_ = 1000;
    bool enabled_ = false;
    int fired_ = 0;
    // 0 means no tick is queued; the loop's ids start at 1.
    SimEventLoop::TaskId pending_ = 0;
};

}  // namespace quillon::sim
