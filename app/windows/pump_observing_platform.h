#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillon::app {

// The tool's waits pump the event loop; the window redraws the engine's state at every pump
// so that what changed inside a wait (the notice window, the COM label) is seen at once.
class PumpObservingPlatform : public platform::Platform {
  public:
    PumpObservingPlatform(platform::Platform& inner, std::function<void()> before_pump)
        : inner_(inner), loop_(inner.loop(), std::move(before_pump)) {}

    platform::EventLoop& loop() override { return loop_; }
    platform::SerialPort& serial() override { return inner_.serial(); }
    platform::ClientSocket& socket() override { return inner_.socket(); }
    platform::Operator& op() override { return inner_.op(); }
    std::unique_ptr<platform::Timer> make_timer() override { return inner_.make_timer(); }
    std::vector<platform::LocalInterface> local_interfaces() override {
        return inner_.local_interfaces();
    }

  private:
    class Loop : public platform::EventLoop {
      public:
        Loop(platform::EventLoop& inner, std::function<void()> before_pump)
            : inner_(inner), before_pump_(std::move(before_pump)) {}
        void pump() override {
            before_pump_();
            inner_.pump();
        }
        void sleep_ms(int ms) override { inner_.sleep_ms(ms); }
        int pass_until_event(int max_ms) override { return inner_.pass_until_event(max_ms); }
        std::int64_t now_ms() const override { return inner_.now_ms(); }

      private:
        platform::EventLoop& inner_;
        std::function<void()> before_pump_;
    };

    platform::Platform& inner_;
    Loop loop_;
};

}  // namespace quillon::app
