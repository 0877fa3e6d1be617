#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/production/station_log.h"

namespace quillon::cli::production {

namespace {

int open_for_appending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

std::optional<std::string> StationLogFile::open(const std::string& path) {
    const int fd = open_for_appending(path);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    ::close(fd);
    path_ = path;
    return std::nullopt;
}

std::optional<std::string> StationLogFile::append(const std::string& line) {
    // Opened again for each line: a log moved away (logrotate) is made anew under its name,
    // and the lines never go into the moved file.
    const int fd = open_for_appending(path_);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    std::optional<std::string> problem;
    // A line goes out in one write, which O_APPEND puts at the end whoever else appends.
    std::string_view rest = line;
    while (!rest.empty() && !problem) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno != EINTR) {
                problem = std::string(std::strerror(errno));
            }
            continue;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The line of a unit that has been loaded survives a power cut of the bench.
    if (!problem && ::fsync(fd) != 0 && errno != EINVAL) {
        problem = std::string(std::strerror(errno));
    }
    ::close(fd);
    return problem;
}

}  // namespace quillon::cli::production
