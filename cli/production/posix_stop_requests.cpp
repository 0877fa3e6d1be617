#include <signal.h>

#include <csignal>

#include "cli/production/stop_requests.h"

namespace quillon::cli::production {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t terminate_asked = 0;
struct sigaction previous[3];
struct sigaction previous_pipe;

extern "C" void on_stop_signal(int signal_number) {
    if (signal_number == SIGINT) {
        interrupts = interrupts + 1;
    } else {
        terminate_asked = 1;
    }
}

}  // namespace

StopRequests::StopRequests() {
    interrupts = 0;
    terminate_asked = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the wait for the runs' output wakes at once.
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &action, &previous[i]);
    }
    // An output closed early (a pipe into head) must not end the runs' watcher: the runs
    // would go on alone, and the log and the report would never be written.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_pipe);
}

StopRequests::~StopRequests() {
    for (int i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &previous[i], nullptr);
    }
    sigaction(SIGPIPE, &previous_pipe, nullptr);
}

StopLevel StopRequests::level() const {
    if (terminate_asked != 0) {
        return StopLevel::told_to_end;
    }
    if (interrupts > 1) {
        return StopLevel::at_once;
    }
    return interrupts == 1 ? StopLevel::after_runs : StopLevel::none;
}

}  // namespace quillon::cli::production
