#include "cli/run_report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quillon::cli {

namespace {

std::string folder_of(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string failed(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename itself reaches the disk only with its folder. Not every file system lets a
// folder be synced; the report is in place either way, so a refusal is not a failure.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
    const std::string temp = path + ".tmp";
    // A ".tmp" left by a run that was killed while writing is ours to replace. O_EXCL then
    // makes sure the text never goes through a link planted under that name; whatever stops
    // the removal (a folder of that name, no right to write) makes the open below fail and say so.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failed(temp, errno);
    }
    const auto give_up = [&temp](int error, int open_fd) {
        if (open_fd >= 0) {
            ::close(open_fd);
        }
        ::unlink(temp.c_str());
        return failed(temp, error);
    };
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        return give_up(errno, fd);
    }
    if (::close(fd) != 0) {
        return give_up(errno, -1);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failed(path, error);
    }
    sync_folder(folder_of(path));
    return std::nullopt;
}

std::optional<std::string> report_path_problem(const std::string& path) {
    const std::string folder = folder_of(path);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return failed(folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return failed(folder, ENOTDIR);
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return failed(folder, errno);
    }
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return failed(path, EISDIR);
    }
    return std::nullopt;
}

}  // namespace quillon::cli
