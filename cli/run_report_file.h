#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::cli {

// Replaces the file at `path` with `text` whole or not at all: the text goes to `path` +
// ".tmp" in the same folder, reaches the disk, and is then renamed over `path`. A reader never
// sees half a report, and a failure leaves an earlier file at `path` as it was and no ".tmp"
// behind. Answers why it failed, or nothing.
std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text);

// Why a report could not be written to `path` at all (its folder is missing or not writable,
// or `path` is a folder), or nothing. Asked before a run, so that an hour's run does not end
// without the report that was asked for.
std::optional<std::string> report_path_problem(const std::string& path);

}  // namespace quillon::cli
