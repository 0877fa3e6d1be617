#pragma once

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
// The port offers what the device and the system do, and nothing of how long to wait for
// them: the engine's close (link/serial_close.h) and string wait (link/string_wait.h) are
// built on it.
class SerialPort {
  public:
    static constexpr std::size_t kOutputBufferSize = 4096;

    // Called with the bytes of one arrival; every attached handler gets the same bytes.
    using DataHandler = std::function<void(std::span<const std::uint8_t>)>;
    using HandlerId = int;

    virtual ~SerialPort() = default;

    // Whether `device` exists now: a trial open that leaves this port alone.
    virtual PortPresence probe(const std::string& device) = 0;

    // Opening a port that is open closes it first, as close_now() does.
    virtual OpenResult open(const std::string& device) = 0;
    // Closes at once: what has not left yet is lost.
    virtual void close_now() = 0;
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
    // How long the line still needs, from now, for what the system has taken out of the
    // port's own buffer so far: not every system counts what it took (a pseudo-terminal
    // counts nothing), and some adapters' drivers count only part of it. Never more than the
    // line time of HandedOutput::kMostHeldUncounted.
    virtual std::int64_t line_busy_ms() = 0;
    // Blocks for up to `max_ms`, handling no event, while the output moves on: until the
    // device takes bytes from the port's own buffer or, when the system holds them all, about
    // the time the line needs for them. False when nothing more will leave: the port is
    // closed, or its device refuses the bytes or has gone.
    virtual bool wait_for_output(int max_ms) = 0;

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

    // While the input is held, what arrives stays in the port for read_input() and reaches
    // no data handler, also when events are handled. Released, what is left reaches the
    // handlers at the next pump of the event loop.
    virtual void hold_input(bool held) = 0;
    virtual bool input_held() const = 0;
    // Takes up to `into.size()` of the bytes that have arrived and were not delivered, and
    // answers how many: what is there now, without waiting.
    virtual std::size_t read_input(std::span<std::uint8_t> into) = 0;

    bool write(std::string_view text) {
        return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
};

}  // namespace quillon::platform
