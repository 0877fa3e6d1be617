#pragma once

#include <cstdint>
#include <string>

namespace quillon::cli::production {

// The prompt characters a unit shows: either one answers a carriage return.
struct PromptChars {
    char first = '#';
    char second = '>';
};

// A look at whatever is at one place of a station, through the platform seam: open the
// device or connect, send a carriage return, see whether a prompt comes back. Stepped by the
// station's loop; it never waits itself.
class UnitProbe {
  public:
    enum class State {
        closed,
        opening,  // a connection is under way
        open,
        failed,  // could not open, or the device or connection went away; why() says why
    };

    virtual ~UnitProbe() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual State state() const = 0;
    virtual std::string why() const = 0;
    // The failure says the device is held by another program: nothing can be told of a unit.
    virtual bool busy() const = 0;
    virtual void send_carriage_return() = 0;
    // When a prompt character last arrived, by the loop's clock; -1 before any since open().
    virtual std::int64_t last_prompt_ms() const = 0;
};

}  // namespace quillon::cli::production
