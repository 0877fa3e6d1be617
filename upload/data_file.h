#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace quillon::upload {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading as bytes when it names a regular file (through symbolic links).
// Anything else is refused without waiting: opening a FIFO would block until some writer
// came, a folder opens but cannot be read, a device would be disturbed by the open. A path
// with a zero byte in it is refused too: the system would open a shorter path instead.
FileHandle open_regular_file(const std::string& path);

// Whether open_regular_file would open `path` now.
bool file_opens(const std::string& path);

// When the regular file `path` was last written, in seconds since 1970 (negative before).
// Whole seconds, so that no year a file system can hold overflows on the way.
std::optional<std::int64_t> last_write_seconds(const std::string& path);

}  // namespace quillon::upload
