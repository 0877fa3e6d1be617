#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/production/station_log.h"

namespace quillon::cli::production {

StationLogFile::~StationLogFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::string> StationLogFile::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

std::optional<std::string> StationLogFile::append(const std::string& line) {
    // A line goes out in one write, which O_APPEND puts at the end whoever else appends.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::string(std::strerror(errno));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The line of a unit that has been loaded survives a power cut of the bench.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

}  // namespace quillon::cli::production
