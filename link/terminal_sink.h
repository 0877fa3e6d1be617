#pragma once

#include <cstdint>
#include <span>

namespace quillon::link {

// Where received text goes when nobody awaits a reply: the terminal pane, or stdout.
class TerminalSink {
  public:
    virtual ~TerminalSink() = default;
    virtual void write_bytes(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace quillon::link
