#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/serial_port.h"

namespace quillon::platform {

// When the line will have carried what the system took out of a port's own buffer: the line
// carries each handing-on after everything handed on before. A port adapter keeps one on its
// own clock and answers SerialPort::line_busy_ms() with it, since a pseudo-terminal counts
// none of what it took, and some adapters' drivers count only part of it.
class HandedOutput {
  public:
    // The most a system is taken to hold without counting it: a pseudo-terminal takes about
    // 12 KB. A device that takes bytes faster than its line rate (a USB unit that ignores the
    // baud rate) must not make a close wait for the line time of a whole file.
    static constexpr std::size_t kMostHeldUncounted = 4 * SerialPort::kOutputBufferSize;

    // The system took `bytes` out of the port's own buffer at `now_ms`.
    void handed_on(const LineSettings& line, std::int64_t now_ms, std::size_t bytes) {
        const double line_ms = line.baud > 0 ? static_cast<double>(bytes) / bytes_per_ms(line) : 0;
        const double most = static_cast<double>(now_ms) +
                            static_cast<double>(line_time_ms(line, kMostHeldUncounted));
        busy_until_ms_ =
            std::min(most, std::max(busy_until_ms_, static_cast<double>(now_ms)) + line_ms);
    }
    // A port that opens starts with an idle line.
    void forget() { busy_until_ms_ = 0; }
    // Whole milliseconds, rounded up.
    std::int64_t busy_ms(std::int64_t now_ms) const {
        return static_cast<std::int64_t>(
            std::ceil(std::max(0.0, busy_until_ms_ - static_cast<double>(now_ms))));
    }

  private:
    double busy_until_ms_ = 0;
};

}  // namespace quillon::platform
