#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli::production {

// What a run writes, as its parent reads it: its standard output and error, and the event
// channel through which it tells its script line and load progress (run_events.h).
enum class ChildStream { out, err, events };

// The runs of a gang or a station: quillon-cli started again, once per unit, each with its own
// engine and link, so that one unit's fault stays away from the others. A run's standard
// input is empty (several runs cannot share the operator's keyboard), and a Ctrl-C on the
// terminal reaches only this program, which passes it on.
class ChildProcesses {
  public:
    using Id = int;

    struct Handlers {
        std::function<void(ChildStream stream, std::string_view bytes)> output;
        // The exit status, or 128 + the number of the signal that ended the run.
        std::function<void(int exit_status)> ended;
    };

    struct Started {
        Id id = -1;
        std::string error;  // why it could not start; empty when it did
    };

    virtual ~ChildProcesses() = default;

    // Starts quillon-cli with `arguments` (after its own name).
    virtual Started start(const std::vector<std::string>& arguments, Handlers handlers) = 0;
    // As a Ctrl-C on the run's own terminal: its script ends after the current line.
    virtual void interrupt(Id id) = 0;
    // Ends the run at once.
    virtual void terminate(Id id) = 0;
    // Waits up to `max_ms` for output of a run or its end and hands what came to the
    // handlers; returns early when a signal arrives.
    virtual void wait(int max_ms) = 0;
    virtual std::size_t running() const = 0;
};

// The runs as this system starts them; the one place that names the system's own kind
// (posix_child_processes.cpp).
std::unique_ptr<ChildProcesses> system_child_processes();

}  // namespace quillon::cli::production
