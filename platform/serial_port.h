#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quillon::platform {

enum class Parity { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

// The string wait counts in ticks of the PC timer, 18.2 a second (400 ticks are about 22 s).
inline std::int64_t ticks_to_ms(int ticks) {
    return std::llround(ticks * 1000.0 / 18.2);
}

struct LineSettings {
    int baud = 38400;
    int data_bits = 8;
    Parity parity = Parity::none;
    int stop_bits = 1;
};

// The bits one byte takes on the line: a start bit, the data bits, a parity bit if any, and the
// stop bits (10 for 8N1).
inline int bits_per_byte(const LineSettings& line) {
    return 1 + line.data_bits + (line.parity == Parity::none ? 0 : 1) + line.stop_bits;
}

inline double bytes_per_ms(const LineSettings& line) {
    return line.baud / static_cast<double>(bits_per_byte(line)) / 1000.0;
}

// How long the line needs to carry `bytes`, in whole milliseconds (rounded down); 0 for a
// line without a rate.
inline std::int64_t line_time_ms(const LineSettings& line, std::size_t bytes) {
    if (line.baud <= 0) {
        return 0;
    }
    return static_cast<std::int64_t>(static_cast<double>(bytes) * bits_per_byte(line) * 1000.0 /
                                     line.baud);
}

struct OpenResult {
    bool ok = false;
    // Set when the system refused because the device is held by someone (also by this program).
    bool in_use = false;
    std::string error;  // the system's reason when !ok
};

enum class PortPresence { absent, available, in_use };

// A serial port with RTS/CTS hardware flow control and an output buffer of
// kOutputBufferSize bytes: a text or block that does not fit is refused whole, never split.
class SerialPort {
  public:
    static constexpr std::size_t kOutputBufferSize = 4096;
    // What a close gives the line beyond the time the pending bytes need: a unit that holds CTS
    // low for a moment, a clock that runs a little slow.
    static constexpr std::int64_t kCloseMarginMs = 1000;
    // A close waits longer while the output keeps moving, up to this many times its first
    // limit (CloseDeadline).
    static constexpr std::int64_t kCloseWaitCap = 3;
    // The most a system is taken to hold without counting it: a pseudo-terminal takes about
    // 12 KB. A device that takes bytes faster than its line rate (a USB unit that ignores the
    // baud rate) must not make a close wait for the line time of a whole file.
    static constexpr std::size_t kMostHeldUncounted = 4 * kOutputBufferSize;

    // Called with the bytes of one arrival; every attached handler gets the same bytes.
    using DataHandler = std::function<void(std::span<const std::uint8_t>)>;
    using HandlerId = int;

    virtual ~SerialPort() = default;

    // Whether `device` exists now: a trial open that leaves this port alone.
    virtual PortPresence probe(const std::string& device) = 0;

    // Opening a port that is open closes it first, as close() does.
    virtual OpenResult open(const std::string& device) = 0;
    // Lets what was written leave first: the port's own buffer, then the system's output
    // queue. The wait is bounded by the time the line needs for what is pending, after what
    // the system took before and may not count, plus kCloseMarginMs; longer while the output
    // keeps moving (CloseDeadline), and cut short when the close abort answers true. What is
    // still pending then is lost. A device that has gone is closed at once.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual std::string device() const = 0;

    // Takes effect at once on an open port, and at the next open otherwise.
    virtual void set_line_settings(const LineSettings& settings) = 0;
    virtual LineSettings line_settings() const = 0;

    // Writes all of `bytes` into the output buffer, or nothing when they do not fit.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::size_t out_free() const = 0;
    // Bytes that have not left the PC: in the port's own buffer and in the system's output
    // queue.
    virtual std::size_t out_used() const = 0;
    // Of those, the bytes the system holds. They leave at the line rate and nothing tells
    // when they have; the port's own share moves on as the device takes it, and the event
    // loop hears of that.
    virtual std::size_t out_used_by_system() const = 0;

    // Discards what has arrived but has not been delivered to the handlers yet.
    virtual void flush_in() = 0;
    // Discards what has not left the output buffer yet.
    virtual void flush_out() = 0;
    // Delivers what has arrived to the handlers now.
    virtual void process_communications() = 0;

    // A device without modem-status lines (a pseudo-terminal) counts as CTS raised.
    virtual bool cts() const = 0;
    virtual bool dcd() const = 0;

    virtual HandlerId add_data_handler(DataHandler handler) = 0;
    virtual void remove_data_handler(HandlerId id) = 0;

    // Waits up to `ticks` for `text` (case-sensitive) while handling events. No data handler
    // runs meanwhile; the bytes examined are consumed. True when the text arrived in time.
    virtual bool wait_for_string(std::string_view text, int ticks) = 0;

    // Lets wait_for_string end early, as not found, once `abort` answers true: a stop asked
    // for by the operator must not sit out a 22 s prompt wait.
    virtual void set_wait_abort(std::function<bool()> abort) { wait_abort_ = std::move(abort); }
    // Lets close() stop waiting for the output to leave once `abort` answers true: the
    // operator has asked the tool to stop.
    virtual void set_close_abort(std::function<bool()> abort) { close_abort_ = std::move(abort); }

    bool write(std::string_view text) {
        return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

  protected:
    bool wait_aborted() const { return wait_abort_ && wait_abort_(); }
    bool close_aborted() const { return close_abort_ && close_abort_(); }
    // The system took `bytes` out of the port's own buffer at `now_ms`: the line carries them
    // after everything it took before. A pseudo-terminal counts none of what it took, and some
    // adapters' drivers count only part of it, so a close waits for the line time of what was
    // handed on as well as for what the system says it still holds. The clock is the port's
    // own, the one its close measures with.
    void note_handed_to_system(std::int64_t now_ms, std::size_t bytes) {
        const LineSettings line = line_settings();
        const double line_ms = line.baud > 0 ? static_cast<double>(bytes) / bytes_per_ms(line) : 0;
        const double most = static_cast<double>(now_ms) +
                            static_cast<double>(line_time_ms(line, kMostHeldUncounted));
        line_busy_until_ms_ =
            std::min(most, std::max(line_busy_until_ms_, static_cast<double>(now_ms)) + line_ms);
    }
    // A port that opens starts with an idle line.
    void forget_handed_output() { line_busy_until_ms_ = 0; }

    // How long close() may wait at `now_ms` for `pending` bytes to leave: the line time of
    // the bytes still in the port's own buffer after those the line is still carrying, or of
    // every pending byte if the system counts more than was handed on; plus kCloseMarginMs.
    std::int64_t close_wait_limit_ms(std::int64_t now_ms, std::size_t pending) const {
        const LineSettings line = line_settings();
        const std::size_t own = pending - std::min(out_used_by_system(), pending);
        const double line_busy_ms =
            std::max(0.0, line_busy_until_ms_ - static_cast<double>(now_ms));
        const auto after_handed =
            static_cast<std::int64_t>(std::ceil(line_busy_ms)) + line_time_ms(line, own);
        return std::max(line_time_ms(line, pending), after_handed) + kCloseMarginMs;
    }

    // When a close stops waiting for the output to leave: the line time of what was pending
    // plus kCloseMarginMs, pushed on to kCloseMarginMs after each moment the output moved on,
    // since a unit or an adapter may hold bytes ahead of ours that nothing counts; but never
    // beyond kCloseWaitCap times the first limit, so that a unit that takes a byte now and
    // then cannot hold the tool for ever.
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
    CloseDeadline close_deadline(std::int64_t start_ms, std::size_t pending) const {
        return {start_ms, close_wait_limit_ms(start_ms, pending), pending};
    }

  private:
    double line_busy_until_ms_ = 0;  // when the line has carried what the system took
    std::function<bool()> wait_abort_;
    std::function<bool()> close_abort_;
};

}  // namespace quillon::platform
