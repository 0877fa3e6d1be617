#include "link/string_wait.h"

#include <cstdint>
#include <span>
#include <string>

#include "link/stop_check.h"

namespace quillon::link {

namespace {

// What a string wait has seen: the last bytes, as many as the awaited text has.
class TextWatch {
  public:
    explicit TextWatch(std::string_view text) : text_(text) {}
    // Takes one more byte; true once the text has arrived.
    bool take(char byte) {
        window_.push_back(byte);
        if (window_.size() > text_.size()) {
            window_.erase(0, 1);
        }
        return window_ == text_;
    }

  private:
    std::string_view text_;
    std::string window_;
};

}  // namespace

bool wait_for_string(platform::SerialPort& port, platform::EventLoop& loop, std::string_view text,
                     int ticks, const std::function<bool()>& stop) {
    // Measured in microseconds: on a real clock the wait must not end before its time-out.
    const std::int64_t start_us = loop.now_us();
    const std::int64_t limit_us = platform::ticks_to_ms(ticks) * 1000;
    const bool inside_another_wait = port.input_held();
    port.hold_input(true);
    TextWatch watch(text);
    bool found = text.empty();
    while (!found && port.is_open() && !(stop && stop())) {
        // One byte at a time: what follows the text is left for the handlers.
        std::uint8_t byte = 0;
        while (!found && port.read_input(std::span(&byte, 1)) == 1) {
            found = watch.take(static_cast<char>(byte));
        }
        const std::int64_t left_us = limit_us - (loop.now_us() - start_us);
        if (found || left_us <= 0) {
            break;
        }
        loop.pump();
        pass_until_stop_check(loop, static_cast<int>((left_us + 999) / 1000));
    }
    port.hold_input(inside_another_wait);
    return found;
}

}  // namespace quillon::link
