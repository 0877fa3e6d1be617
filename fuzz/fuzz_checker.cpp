// The script checker behind `quillon-cli --check` on arbitrary text. Files named by _LF are
// looked for in a folder that does not exist, so no input reaches the disk's real files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script_engine/script_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto findings = quillon::script::check_script_text(text, "/nonexistent-quillon-fuzz");
    for (const auto& finding : findings) {
        // A finding names a line of the text: never line 0, never past the last line.
        if (finding.line < 1 || static_cast<std::size_t>(finding.line) > size + 1) {
            std::abort();
        }
    }
    return 0;
}
