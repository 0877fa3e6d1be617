#include <windows.h>

#include <atomic>

#include "cli/production/stop_requests.h"

namespace quillon::cli::production {

namespace {

std::atomic<int> interrupts{0};
std::atomic<bool> told_to_end{false};

// Runs in a thread of the system's own; the gang or the station looks at the counts after
// each wait for its runs, at most a tenth of a second later.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ++interrupts;
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The console closes or Windows shuts down: as SIGHUP or SIGTERM on Linux. Windows
            // ends the program once the handler returns, so the runs get the time the system
            // gives a closing console.
            told_to_end = true;
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

StopRequests::StopRequests() {
    interrupts = 0;
    told_to_end = false;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequests::~StopRequests() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

StopLevel StopRequests::level() const {
    if (told_to_end) {
        return StopLevel::told_to_end;
    }
    if (interrupts > 1) {
        return StopLevel::at_once;
    }
    return interrupts == 1 ? StopLevel::after_runs : StopLevel::none;
}

}  // namespace quillon::cli::production
