#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/production/child_processes.h"

namespace quillon::cli::production {

// The runs as Windows processes: this program started again with CreateProcessW, all of them
// in one job that ends them when this program ends (however it ends), each without a console
// of its own so that the operator's Ctrl-C reaches this program alone. Each pipe is read by a
// thread of its own, which only hands the bytes over: the handlers run in wait(), on the one
// thread the gang or the station runs on.
class Win32ChildProcesses : public ChildProcesses {
  public:
    Win32ChildProcesses();
    // Runs still going are ended: none outlives the program that started it.
    ~Win32ChildProcesses() override;
    Win32ChildProcesses(const Win32ChildProcesses&) = delete;
    Win32ChildProcesses& operator=(const Win32ChildProcesses&) = delete;

    Started start(const std::vector<std::string>& arguments, Handlers handlers) override;
    void interrupt(Id id) override;
    void terminate(Id id) override;
    void wait(int max_ms) override;
    std::size_t running() const override { return children_.size(); }

  private:
    // What a reader thread hands over: bytes, or (empty, closed) at the pipe's end.
    struct Arrival {
        Id id = -1;
        ChildStream stream = ChildStream::out;
        std::string bytes;
        bool closed = false;
    };
    struct Child {
        void* process = nullptr;     // HANDLE
        void* stop_event = nullptr;  // HANDLE, set to ask the run to stop after its line
        bool open[3] = {true, true, true};
        std::vector<std::thread> readers;
        Handlers handlers;
    };

    void read_pipe(Id id, ChildStream stream, void* pipe);
    void hand_over(const Arrival& arrival);
    void reap_ended();
    void end_child(Child& child);

    void* job_ = nullptr;  // HANDLE
    std::map<Id, Child> children_;
    Id next_id_ = 1;
    std::mutex arrivals_lock_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
};

}  // namespace quillon::cli::production
