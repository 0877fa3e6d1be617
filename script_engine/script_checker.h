#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::script {

struct Finding {
    int line = 0;  // 1-based line of the script file
    std::string reason;

    bool operator==(const Finding&) const = default;
};

// Reads a script as the reader does and names every line that would be skipped, or that
// cannot do what it seems to want. Runs nothing and opens no link. Files named by _LF are
// looked for relative to `base_dir`.
std::vector<Finding> check_script_text(std::string_view text,
                                       const std::filesystem::path& base_dir);

}  // namespace quillon::script
