#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/virtual/unit_watcher.h"

namespace quillon::cli {

// Passes on everything the simulated unit does, noting when it was last busy (when it last
// sent something or took a file's data) and how much it has sent in all.
class UnitActivity : public sim::UnitWatcher {
  public:
    explicit UnitActivity(sim::UnitWatcher& next) : next_(next) {}

    std::int64_t last_busy_ms() const { return last_busy_ms_; }
    std::size_t bytes_sent() const { return bytes_sent_; }

    void unit_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes,
                       bool file_data) override {
        if (file_data) {
            last_busy_ms_ = time_ms;
        }
        next_.unit_received(time_ms, bytes, file_data);
    }
    void tool_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes) override {
        last_busy_ms_ = time_ms;
        bytes_sent_ += bytes.size();
        next_.tool_received(time_ms, bytes);
    }
    void file_announced(std::int64_t time_ms, const std::string& header) override {
        next_.file_announced(time_ms, header);
    }
    void file_stored(std::int64_t time_ms, const sim::StoredFile& file) override {
        last_busy_ms_ = time_ms;
        next_.file_stored(time_ms, file);
    }
    void link_dropped(std::int64_t time_ms) override { next_.link_dropped(time_ms); }

  private:
    sim::UnitWatcher& next_;
    std::int64_t last_busy_ms_ = 0;
    std::size_t bytes_sent_ = 0;
};

}  // namespace quillon::cli
