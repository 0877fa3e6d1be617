/*
 * Opens regular files for reading as bytes and tells when they were last written. Both start with
 * the same screening: the path must be usable, the system must know it, and it must name a regular
 * file. A refusal is a null handle or an empty optional, with no reason given.
 */
#include "upload/data_file.h"

#include <sys/stat.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillon::upload {

namespace {

bool usable_path(const std::string& path) {
    // c_str() ends at the first zero byte, so a path of "data", a zero byte and ".bin" would reach
    // the system as "data".
    return !path.empty() && path.find('\0') == std::string::npos;
}

#if defined(_WIN32)
using Status = struct _stat64;
bool status_of(const std::string& path, Status& status) {
    return _stat64(path.c_str(), &status) == 0;
}
bool is_regular(const Status& status) {
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
#else
using Status = struct stat;
bool status_of(const std::string& path, Status& status) {
    return ::stat(path.c_str(), &status) == 0;
}
bool is_regular(const Status& status) {
    return S_ISREG(status.st_mode);
}
#endif

}  // namespace

FileHandle open_regular_file(const std::string& path) {
    Status status{};
    if (!usable_path(path) || !status_of(path, status) || !is_regular(status)) {
        return nullptr;
    }
#if defined(_WIN32)
    return FileHandle(std::fopen(path.c_str(), "rb"));
#else
    // The path may have been replaced since it was looked at: the open must not wait either,
    // and what it opened is looked at again.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    // O_NONBLOCK was meant for the open alone; the flags are read first so that only this bit is
    // dropped.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &status) != 0 || !is_regular(status) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes both; on failure it is still
    // open and must be closed here.
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
    }
    return FileHandle(file);
#endif
}

bool file_opens(const std::string& path) {
    // Really opens the file, so read permission counts too; the temporary handle closes it again
    // at once.
    return open_regular_file(path) != nullptr;
}

std::optional<std::int64_t> last_write_seconds(const std::string& path) {
    Status status{};
    if (!usable_path(path) || !status_of(path, status) || !is_regular(status)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtime);
}

}  // namespace quillon::upload
