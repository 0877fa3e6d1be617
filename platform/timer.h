#pragma once

#include <functional>

namespace quillon::platform {

// A repeating timer whose handler runs only while the event loop is pumped.
class Timer {
  public:
    using Handler = std::function<void()>;

    virtual ~Timer() = default;

    virtual void set_interval(int ms) = 0;
    virtual int interval() const = 0;
    // Enabling a timer (also an enabled one) starts its count anew.
    virtual void set_enabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
    virtual void on_timeout(Handler handler) = 0;
};

}  // namespace quillon::platform
