#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/production/terminal.h"

namespace quillon::cli::production {

namespace {

constexpr int kColumnsWhenUnknown = 80;
constexpr int kRowsWhenUnknown = 24;

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The live table moves the cursor and clears lines with the terminal's escape sequences, which
// a Windows console obeys only when asked to (Windows 10 and later).
bool obeys_escape_sequences(HANDLE console) {
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) != 0 &&
           ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
}

// The visible window of the console, not its whole buffer: the table must fit what is seen.
bool window_of(SMALL_RECT& window) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return false;
    }
    window = info.srWindow;
    return true;
}

}  // namespace

Terminal this_terminal() {
    // The units' lines go out with the bytes they came with, as a single run's standard output
    // does: no CR is slipped before an LF.
    _setmode(_fileno(stdout), _O_BINARY);
    Terminal terminal;
    // An older console, which would print the escape sequences, gets the scrolling lines.
    terminal.live =
        is_console(STD_ERROR_HANDLE) && obeys_escape_sequences(GetStdHandle(STD_ERROR_HANDLE));
    terminal.out_is_terminal = is_console(STD_OUTPUT_HANDLE);
    // A program has one console at most: both on a console means both on the same.
    terminal.out_shares_it = terminal.live && terminal.out_is_terminal;
    terminal.columns = [] {
        SMALL_RECT window{};
        return window_of(window) && window.Right >= window.Left ? window.Right - window.Left + 1
                                                                : kColumnsWhenUnknown;
    };
    terminal.rows = [] {
        SMALL_RECT window{};
        return window_of(window) && window.Bottom >= window.Top ? window.Bottom - window.Top + 1
                                                                : kRowsWhenUnknown;
    };
    return terminal;
}

}  // namespace quillon::cli::production
