#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::upload {

// One file to load after its header: what the progress window shows of it and how the load
// behaves around the data.
struct FileLoad {
    std::string file_path;
    // Shown as the header announced them; the transfer sends neither.
    std::string load_address;
    std::string version_text;
    // The size and the 16-bit sum the header announced: the data must match them.
    std::int32_t file_size = 0;
    std::uint32_t file_checksum = 0;
    // The pause after the data, before the unit is asked for its prompt.
    int pause_ms = 4000;
    // False keeps the operator from typing to the unit while the data goes out.
    bool terminal_open = true;
    // Waits for the unit's prompt after the data.
    bool prompt_after = false;
};

// How a load ended.
struct UploadResult {
    // The run's stop stayed clear: every byte went out and the awaited prompt came back.
    bool completed = false;
    // Nothing when no prompt was asked for after the data: none was awaited, or the wait
    // ended before the first request (a stop, a lost device, a load lost with its link).
    std::optional<bool> prompt_returned;
};

}  // namespace quillon::upload
