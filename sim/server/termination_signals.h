#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace quillon::sim::server {

// Turns SIGINT and SIGTERM into a call from the event loop. The signal handler only writes
// a byte into a pipe; the loop reads it and calls the handler. One instance at a time.
class TerminationSignals {
  public:
    // Throws std::runtime_error when the pipe cannot be made.
    explicit TerminationSignals(std::function<void()> on_signal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quillon::sim::server
