/*
 * Starts a program by fork and exec, waits for its end up to a deadline, and collects the
 * resources it used. The constructor returns only once exec has succeeded and a pidfd for the
 * child is open; otherwise it cleans up and throws. wait_until polls that pidfd and then reaps the
 * child, which sets reaped_. From then on signal does nothing, and the destructor only closes
 * descriptors.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace quillon::bench {

namespace {

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Takes the error number as an argument because clean-up calls made before the throw may change
// errno.
std::runtime_error failure(const std::string& what, int error_number) {
    return std::runtime_error(what + ": " + std::strerror(error_number));
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become(const std::vector<std::string>& argv, int out_fd, int err_fd,
                         int status_fd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // The copies dup2 makes lack the close-on-exec flag, so they outlive exec while the original
    // descriptors close.
    if (dup2(out_fd, STDOUT_FILENO) >= 0 && dup2(err_fd, STDERR_FILENO) >= 0) {
        execvp(args[0], args.data());
    }
    // Reached only when dup2 or execvp failed, since a successful exec does not return.
    const int error_number = errno;
    [[maybe_unused]] const auto written = write(status_fd, &error_number, sizeof error_number);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

}  // namespace

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Output& output) {
    if (argv.empty()) {
        throw std::runtime_error("no program to start");
    }
    const char* path = output.path.empty() ? "/dev/null" : output.path.c_str();
    const int err_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err_fd < 0) {
        throw failure("cannot open " + std::string(path), errno);
    }
    int out_pipe[2] = {-1, -1};
    if (output.pipe_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) {
        const int error_number = errno;
        close(err_fd);
        throw failure("pipe", error_number);
    }
    // Tells the parent why exec failed; closes unread when exec succeeds.
    int status_pipe[2] = {-1, -1};
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        const int error_number = errno;
        for (int fd : {err_fd, out_pipe[0], out_pipe[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        throw failure("pipe", error_number);
    }
    // Taken before fork, so the wall time includes the cost of fork and exec.
    started_ns_ = monotonic_ns();
    pid_ = fork();
    if (pid_ == 0) {
        become(argv, output.pipe_stdout ? out_pipe[1] : err_fd, err_fd, status_pipe[1]);
    }
    const int fork_error = errno;
    close(err_fd);
    // The parent must drop its own write end, or the read below would never see end of file after
    // a successful exec.
    close(status_pipe[1]);
    if (output.pipe_stdout) {
        close(out_pipe[1]);
        read_fd_ = out_pipe[0];
    }
    if (pid_ < 0) {
        close(status_pipe[0]);
        if (read_fd_ >= 0) {
            close(read_fd_);
        }
        throw failure("fork", fork_error);
    }
    int exec_error = 0;
    // Blocks until exec closes the child's write end, giving 0 bytes, or until the child sends its
    // errno, giving a whole int.
    const ssize_t got = read(status_pipe[0], &exec_error, sizeof exec_error);
    close(status_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        end_at_once();
        throw failure("cannot start " + argv[0], exec_error);
    }
    // Tells the moment the child ends to a poll with a time-out.
    pid_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pid_fd_ < 0) {
        const int error_number = errno;
        // The destructor does not run for an object whose constructor throws, so the child is
        // ended here.
        end_at_once();
        throw failure("pidfd_open", error_number);
    }
}

// Must run only while the child is unreaped; the waitpid leaves no zombie behind.
void ChildProcess::end_at_once() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    if (read_fd_ >= 0) {
        close(read_fd_);
        read_fd_ = -1;
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        end_at_once();
    }
    if (pid_fd_ >= 0) {
        close(pid_fd_);
    }
    if (read_fd_ >= 0) {
        close(read_fd_);
    }
}

void ChildProcess::signal(int number) const {
    // Once reaped, the process id may belong to another process.
    if (!reaped_) {
        kill(pid_, number);
    }
}

std::optional<ChildUsage> ChildProcess::wait_until(std::int64_t deadline_ns) {
    if (reaped_) {
        throw std::logic_error("the child was already waited for");
    }
    for (;;) {
        // Whole milliseconds, rounded down: 2.5 ms left polls for 2, and 0.9 ms left counts as
        // passed.
        const std::int64_t left_ms = (deadline_ns - monotonic_ns()) / 1'000'000;
        if (left_ms <= 0) {
            return std::nullopt;
        }
        pollfd ended{pid_fd_, POLLIN, 0};
        // The cap keeps the time-out within an int; with 1500 s left, the first poll lasts at most
        // 1000 s and the loop polls again for the rest.
        const int ready =
            poll(&ended, 1, static_cast<int>(std::min<std::int64_t>(left_ms, 1'000'000)));
        if (ready > 0) {
            break;
        }
        // An interrupted poll goes round again with the time left worked out afresh.
        if (ready < 0 && errno != EINTR) {
            throw failure("poll", errno);
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and returns its resource usage in one call.
    if (wait4(pid_, &status, 0, &usage) != pid_) {
        throw failure("wait4", errno);
    }
    reaped_ = true;
    ChildUsage result;
    result.wall_s = static_cast<double>(monotonic_ns() - started_ns_) / 1e9;
    result.user_s = seconds_of(usage.ru_utime);
    result.system_s = seconds_of(usage.ru_stime);
    result.max_rss_kib = usage.ru_maxrss;
    // A child that exits with 3 gives 3; one ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace quillon::bench
