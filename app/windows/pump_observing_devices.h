#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/devices.h"

namespace quillon::app {

// One step of the tool's waits as the event loop sees it: a pump, a fixed sleep of `ms`, the
// start of a fixed pause of `ms` made of such sleeps, or a pass of a wait for the unit that may
// last up to `ms` more.
struct LoopStep {
    enum class Kind { pump, sleep, pause, pass };
    Kind kind = Kind::pump;
    int ms = 0;
};

// The tool's waits pump the event loop; the window redraws the engine's state at every pump
// so that what changed inside a wait (the notice window, the COM label) is seen at once, and
// hears of every step, so that it can say what a long wait is waiting for.
class PumpObservingDevices : public platform::Devices {
  public:
    PumpObservingDevices(platform::Devices& inner, std::function<void()> before_pump,
                         std::function<void(LoopStep)> before_step = {})
        : inner_(inner), loop_(inner.loop(), std::move(before_pump), std::move(before_step)) {}

    platform::EventLoop& loop() override { return loop_; }
    platform::SerialPort& serial() override { return inner_.serial(); }
    platform::ClientSocket& socket() override { return inner_.socket(); }
    std::unique_ptr<platform::Timer> make_timer() override { return inner_.make_timer(); }
    std::vector<platform::LocalInterface> local_interfaces() override {
        return inner_.local_interfaces();
    }

  private:
    class Loop : public platform::EventLoop {
      public:
        Loop(platform::EventLoop& inner, std::function<void()> before_pump,
             std::function<void(LoopStep)> before_step)
            : inner_(inner),
              before_pump_(std::move(before_pump)),
              before_step_(std::move(before_step)) {}
        void pump() override {
            step({LoopStep::Kind::pump, 0});
            before_pump_();
            inner_.pump();
        }
        void sleep_ms(int ms) override {
            step({LoopStep::Kind::sleep, ms});
            inner_.sleep_ms(ms);
        }
        void pause_begins(int ms) override {
            step({LoopStep::Kind::pause, ms});
            inner_.pause_begins(ms);
        }
        int pass_until_event(int max_ms) override {
            step({LoopStep::Kind::pass, max_ms});
            return inner_.pass_until_event(max_ms);
        }
        std::int64_t now_ms() const override { return inner_.now_ms(); }
        std::int64_t now_us() const override { return inner_.now_us(); }

      private:
        void step(LoopStep what) {
            if (before_step_) {
                before_step_(what);
            }
        }

        platform::EventLoop& inner_;
        std::function<void()> before_pump_;
        std::function<void(LoopStep)> before_step_;
    };

    platform::Devices& inner_;
    Loop loop_;
};

}  // namespace quillon::app
