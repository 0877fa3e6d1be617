#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "cli/production/child_processes.h"

namespace quillon::cli::production {

// The runs as POSIX processes: this program started again through /proc/self/exe, each in a
// process group of its own, its output read through pipes with poll().
class PosixChildProcesses : public ChildProcesses {
  public:
    PosixChildProcesses() = default;
    // Runs still going are ended: none outlives the program that started it.
    ~PosixChildProcesses() override;
    PosixChildProcesses(const PosixChildProcesses&) = delete;
    PosixChildProcesses& operator=(const PosixChildProcesses&) = delete;

    Started start(const std::vector<std::string>& arguments, Handlers handlers) override;
    void interrupt(Id id) override;
    void terminate(Id id) override;
    void wait(int max_ms) override;
    std::size_t running() const override { return children_.size(); }

  private:
    struct Child {
        pid_t pid = -1;
        int fds[3] = {-1, -1, -1};  // indexed by ChildStream
        Handlers handlers;
    };

    void read_from(Child& child, int stream);
    // Ends and reaps every child that has closed all its pipes and exited.
    void reap_ended();

    std::map<Id, Child> children_;
    Id next_id_ = 1;
};

}  // namespace quillon::cli::production
