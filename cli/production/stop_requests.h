#pragma once

namespace quillon::cli::production {

// How firmly the operator has asked a gang or a station to stop.
enum class StopLevel {
    none,
    after_runs,  // Ctrl-C once
    at_once,     // Ctrl-C again
    // Told to end (SIGTERM, SIGHUP), as a service manager stops a service: the runs end at
    // once, and for a station it is its normal end.
    told_to_end,
};

// One at a time. While it lives, Ctrl-C, SIGTERM and SIGHUP are counted instead of ending the
// program: a gang or a station ends its runs in order first. A closed output (SIGPIPE) ends
// nothing.
class StopRequests {
  public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    StopLevel level() const;
};

}  // namespace quillon::cli::production
