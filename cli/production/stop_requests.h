#pragma once

namespace quillon::cli::production {

// How firmly the operator has asked a gang or a station to stop.
enum class StopLevel {
    none,
    after_runs,  // Ctrl-C once
    at_once,     // Ctrl-C again, or the program was told to terminate (SIGTERM, SIGHUP)
};

// One at a time. While it lives, Ctrl-C, SIGTERM and SIGHUP are counted instead of ending the
// program: a gang or a station ends its runs in order first.
class StopRequests {
  public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    StopLevel level() const;
};

}  // namespace quillon::cli::production
