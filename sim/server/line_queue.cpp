/*
 * Models a serial line by arithmetic on times the caller passes in. push marks when an idle line
 * becomes busy, due converts the time since then into whole bytes, and pop counts those handed on.
 */
#include "sim/server/line_queue.h"

#include <algorithm>

namespace quillon::sim::server {

namespace {

constexpr std::int64_t kBitsPerByte = 10;
constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int64_t kUsPerSecond = 1'000'000;

}  // namespace

void LineQueue::push(std::span<const std::uint8_t> bytes, std::int64_t now_ns) {
    if (bytes.empty()) {
        return;
    }
    if (waiting_.empty()) {
        busy_since_ns_ = now_ns;
        carried_since_busy_ = 0;
    }
    waiting_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t LineQueue::due(std::int64_t now_ns) const {
    if (waiting_.empty() || !busy_since_ns_) {
        return 0;
    }
    // In microseconds: days of them times any baud rate still fit in 64 bits.
    const std::int64_t busy_us = std::max<std::int64_t>(now_ns - *busy_since_ns_, 0) / kNsPerUs;
    // At 9600 baud, 5 ms gives 5000 * 9600 / 1,000,000 / 10 = 4 whole bytes; the fifth is due
    // after 5209 us.
    const std::int64_t carried = busy_us * baud_ / kUsPerSecond / kBitsPerByte;
    const std::int64_t fresh = std::max<std::int64_t>(carried - carried_since_busy_, 0);
    return static_cast<std::size_t>(
        std::min<std::int64_t>(fresh, static_cast<std::int64_t>(waiting_.size())));
}

void LineQueue::pop(std::size_t count) {
    count = std::min(count, waiting_.size());
    waiting_.erase(0, count);
    // Counted from the start of the busy period, so fractions of a byte are not lost between
    // calls.
    carried_since_busy_ += static_cast<std::int64_t>(count);
    if (waiting_.empty()) {
        busy_since_ns_.reset();
    }
}

void LineQueue::clear() {
    waiting_.clear();
    busy_since_ns_.reset();
    carried_since_busy_ = 0;
}

}  // namespace quillon::sim::server
