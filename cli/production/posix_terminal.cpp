/*
 * Settles once whether standard error and output are terminals, and the same one, but leaves the
 * size to callables that ask the terminal anew at each call, so a resized window counts from the
 * next redraw.
 */
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/production/terminal.h"

namespace quillon::cli::production {

namespace {

constexpr int kColumnsWhenUnknown = 80;
constexpr int kRowsWhenUnknown = 24;

// st_rdev names the terminal itself; st_dev would name the file system that holds its node.
bool same_device(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

}  // namespace

Terminal this_terminal() {
    Terminal terminal;
    terminal.live = ::isatty(STDERR_FILENO) != 0;
    terminal.out_shares_it =
        terminal.live && ::isatty(STDOUT_FILENO) != 0 && same_device(STDOUT_FILENO, STDERR_FILENO);
    terminal.columns = [] {
        winsize size{};
        // A terminal whose size was never set can answer with 0 columns.
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            return static_cast<int>(size.ws_col);
        }
        return kColumnsWhenUnknown;
    };
    terminal.rows = [] {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
            return static_cast<int>(size.ws_row);
        }
        return kRowsWhenUnknown;
    };
    terminal.out_is_terminal = ::isatty(STDOUT_FILENO) != 0;
    return terminal;
}

}  // namespace quillon::cli::production
