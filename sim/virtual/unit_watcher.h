#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/unit_model.h"

namespace quillon::sim {

// What happens at the simulated unit's end of the link, told as it happens in virtual time,
// for whoever keeps a record of a run.
class UnitWatcher {
  public:
    virtual ~UnitWatcher() = default;

    // Bytes the unit took in: its command line's text, or the data of a file it receives.
    virtual void unit_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes,
                               bool file_data) = 0;
    // Bytes the unit sent that reached the tool's end of the link.
    virtual void tool_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes) = 0;
    // The unit accepted an upload header (the line as it arrived) and waits for the data.
    virtual void file_announced(std::int64_t time_ms, const std::string& header) = 0;
    virtual void file_stored(std::int64_t time_ms, const StoredFile& file) = 0;
    virtual void link_dropped(std::int64_t time_ms) = 0;
};

}  // namespace quillon::sim
