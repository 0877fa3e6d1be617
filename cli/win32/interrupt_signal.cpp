#include "cli/interrupt_signal.h"

#include <windows.h>

#include <atomic>

#include "cli/win32/console_interrupt.h"
#include "platform/win32/win32_event_loop.h"

namespace quillon::cli {

namespace {

// The exit status of a second Ctrl-C, the same as where the signal ends the program.
constexpr UINT kInterruptedStatus = 130;

std::atomic<app::Tool*> running_tool{nullptr};
std::atomic<int> interrupts{0};

// Runs in a thread of the system's own, while the run goes on in the main thread: it only
// raises the stop flag and wakes the event loop's wait. Ending the process goes without the
// library's clean-up, which could wait for a lock the main thread holds.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    app::Tool* tool = running_tool.load();
    if (++interrupts > 1 || tool == nullptr) {
        TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    }
    // The note goes first: once woken, the main thread may end the run and the process before
    // this thread writes anything more.
    static constexpr char kNote[] =
        "\r\nstopping after the current line (Ctrl-C again to quit)\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kNote, sizeof kNote - 1, &written, nullptr);
    tool->request_stop();
    platform::win32::Win32EventLoop::wake();
    return TRUE;
}

}  // namespace

void interrupt_as_from_console() {
    on_console_event(CTRL_BREAK_EVENT);
}

StopScriptOnInterrupt::StopScriptOnInterrupt(app::Tool& tool) {
    interrupts = 0;
    running_tool.store(&tool);
    static const bool handler_added = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    static_cast<void>(handler_added);
}

StopScriptOnInterrupt::~StopScriptOnInterrupt() {
    running_tool.store(nullptr);
}

}  // namespace quillon::cli
