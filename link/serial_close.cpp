/*
 * Waits, within a deadline that progress can extend, for a serial port's written bytes to leave,
 * then closes it, with input held from before the wait until after the close.
 */
#include "link/serial_close.h"

#include <algorithm>

#include "link/stop_check.h"

namespace quillon::link {

namespace {

void drain_output(platform::SerialPort& port, const platform::EventLoop& loop,
                  const std::function<bool()>& stop) {
    std::size_t pending = port.out_used();
    if (pending == 0) {
        return;
    }
    CloseDeadline deadline(loop.now_ms(), close_wait_limit_ms(port, pending), pending);
    while (port.is_open() && pending > 0 && !(stop && stop())) {
        const std::int64_t left_ms = deadline.left_ms(loop.now_ms());
        // Waits in slices of at most kStopCheckMs, so that `stop` is asked again between them.
        if (left_ms <= 0 || !port.wait_for_output(
                                static_cast<int>(std::min<std::int64_t>(left_ms, kStopCheckMs)))) {
            break;
        }
        pending = port.out_used();
        deadline.output_now(loop.now_ms(), pending);
    }
}

}  // namespace

std::int64_t close_wait_limit_ms(platform::SerialPort& port, std::size_t pending) {
    const platform::LineSettings line = port.line_settings();
    // The min keeps the unsigned subtraction from wrapping: with 100 pending and 120 counted by
    // the system, `own` is 0.
    const std::size_t own = pending - std::min(port.out_used_by_system(), pending);
    const std::int64_t after_handed = port.line_busy_ms() + platform::line_time_ms(line, own);
    return std::max(platform::line_time_ms(line, pending), after_handed) + kCloseMarginMs;
}

void close_serial(platform::SerialPort& port, const platform::EventLoop& loop,
                  const std::function<bool()>& stop) {
    // Put back at the end, so a caller that already held input keeps it held.
    const bool held = port.input_held();
    port.hold_input(true);
    if (port.is_open()) {
        drain_output(port, loop, stop);
    }
    port.close_now();
    port.hold_input(held);
}

}  // namespace quillon::link
