#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillon::sim::server {

// Bytes on their way across a serial line in one direction. They leave no faster than the
// line carries them at its baud rate with 10 bits a byte (8 data bits, a start and a stop
// bit): while the queue holds bytes the line is busy, and by a time t it has carried the
// bytes whose last bit fits between the moment it became busy and t.
class LineQueue {
  public:
    explicit LineQueue(int baud) : baud_(baud) {}

    // The line is idle until bytes come; from then on it runs without a gap while some wait.
    void push(std::span<const std::uint8_t> bytes, std::int64_t now_ns);
    // How many of the waiting bytes the line has carried by `now_ns`.
    std::size_t due(std::int64_t now_ns) const;
    // The first `count` bytes (at most due()) have been handed on.
    void pop(std::size_t count);

    const std::string& waiting() const { return waiting_; }
    bool empty() const { return waiting_.empty(); }
    void clear();

  private:
    int baud_;
    std::string waiting_;
    std::optional<std::int64_t> busy_since_ns_;
    std::int64_t carried_since_busy_ = 0;
};

}  // namespace quillon::sim::server
