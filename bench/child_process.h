#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::bench {

// Nanoseconds of CLOCK_MONOTONIC: one clock for every process on the machine, so that a
// time taken in a child can be set against the moment its parent started it.
std::int64_t monotonic_ns();

// What the kernel counted for a child that has ended.
struct ChildUsage {
    double wall_s = 0;
    double user_s = 0;
    double system_s = 0;
    long max_rss_kib = 0;
    // The exit status, or 128 + the signal that ended the child.
    int status = 0;
};

// One program started by a benchmark, timed from just before it is forked.
class ChildProcess {
  public:
    struct Output {
        // Where standard output and standard error go; empty means /dev/null.
        std::string path;
        // Standard output into a pipe the parent reads (read_fd()); standard error to `path`.
        bool pipe_stdout = false;
    };

    // Starts `argv` (argv[0] is looked up in PATH); throws std::runtime_error when it cannot.
    ChildProcess(const std::vector<std::string>& argv, const Output& output);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::int64_t started_ns() const { return started_ns_; }
    int read_fd() const { return read_fd_; }
    // Becomes readable when the child has ended.
    int ended_fd() const { return pid_fd_; }
    void signal(int number) const;
    // Waits until the child ends or until `deadline_ns` (monotonic) passes; nothing then.
    std::optional<ChildUsage> wait_until(std::int64_t deadline_ns);

  private:
    // Kills the child and reaps it, when a start cannot be completed or nobody waited.
    void end_at_once();

    pid_t pid_ = -1;
    int pid_fd_ = -1;
    int read_fd_ = -1;
    std::int64_t started_ns_ = 0;
    bool reaped_ = false;
};

}  // namespace quillon::bench
