#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/event_loop.h"
#include "platform/serial_port.h"

namespace quillon::link {

// What a close gives the line beyond the time the pending bytes need: a unit that holds CTS
// low for a moment, a clock that runs a little slow.
inline constexpr std::int64_t kCloseMarginMs = 1000;
// A close waits longer while the output keeps moving, up to this many times its first limit
// (CloseDeadline).
inline constexpr std::int64_t kCloseWaitCap = 3;

// When a close stops waiting for the output to leave: the line time of what was pending plus
// kCloseMarginMs, pushed on to kCloseMarginMs after each moment the output moved on, since a
// unit or an adapter may hold bytes ahead of ours that nothing counts; but never beyond
// kCloseWaitCap times the first limit, so that a unit that takes a byte now and then cannot
// hold the tool for ever.
class CloseDeadline {
  public:
    CloseDeadline(std::int64_t start_ms, std::int64_t limit_ms, std::size_t pending)
        : at_ms_(start_ms + limit_ms),
          cap_ms_(start_ms + kCloseWaitCap * limit_ms),
          pending_(pending) {}
    void output_now(std::int64_t now_ms, std::size_t pending) {
        if (pending < pending_) {
            at_ms_ = std::min(cap_ms_, std::max(at_ms_, now_ms + kCloseMarginMs));
        }
        pending_ = pending;
    }
    std::int64_t left_ms(std::int64_t now_ms) const { return at_ms_ - now_ms; }

  private:
    std::int64_t at_ms_;
    std::int64_t cap_ms_;
    std::size_t pending_;
};

// How long a close may wait for `pending` bytes to leave `port`: the line time of the bytes
// still in the port's own buffer after those the line is still carrying, or of every pending
// byte if the system counts more than was handed on; plus kCloseMarginMs.
std::int64_t close_wait_limit_ms(platform::SerialPort& port, std::size_t pending);

// Closes `port`, as tcdrain and a close would, but bounded: first what was written leaves
// (the port's own buffer as the device takes it, then the system's output queue at the line
// rate) within CloseDeadline, cut short when `stop` answers true: the operator has asked the
// tool to stop. What is still pending then is lost. A device that has gone is closed at once.
// No data handler runs meanwhile. The last bytes of a run, of `_ST`'s text or of the terminal
// reach the unit before the close.
void close_serial(platform::SerialPort& port, const platform::EventLoop& loop,
                  const std::function<bool()>& stop = {});

}  // namespace quillon::link
