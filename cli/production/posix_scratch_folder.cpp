#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/production/scratch_folder.h"

namespace quillon::cli::production {

namespace {

// The folder's keeper, a process of its own: it waits until the pipe from this program
// closes, which happens however this program ends (kill -9 too), and removes the folder.
[[noreturn]] void keep_folder(int watched, const std::string& path) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        ::signal(signal_number, SIG_IGN);
    }
    // It holds nothing of this program's but the pipe: an output it kept open would not see
    // its end when this program ends.
    if (watched != 3) {
        ::dup2(watched, 3);
    }
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(null, fd);
    }
    ::close_range(4, ~0U, 0);
    char byte = 0;
    while (::read(3, &byte, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    ::_exit(0);
}

}  // namespace

ScratchFolder::ScratchFolder() {
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    if (base.empty()) {
        base = "/tmp";
    }
    std::string pattern = (base / "quillon-cli.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error_ = "cannot make a folder in " + base.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = name.data();
    start_keeper();
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    if (keeper_ > 0) {
        ::close(keeper_pipe_);
        int status = 0;
        while (::waitpid(keeper_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string ScratchFolder::next_file(const std::string& stem) {
    return path_ + "/" + stem + "-" + std::to_string(++files_) + ".json";
}

void ScratchFolder::start_keeper() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;  // the folder is still removed at the end of a program that ends normally
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[1]);
        keep_folder(ends[0], path_);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        return;
    }
    keeper_ = pid;
    keeper_pipe_ = ends[1];
}

}  // namespace quillon::cli::production
