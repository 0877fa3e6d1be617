#include <windows.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "cli/run_events/run_event_writer.h"
#include "cli/run_events/run_events.h"
#include "cli/win32/console_interrupt.h"

namespace quillon::cli::production {

namespace {

// As where SIGTERM ends a run on Linux (128 + 15).
constexpr UINT kParentGoneStatus = 143;

// The handle a variable of the environment names; nothing when it names none.
HANDLE handle_named_by(const char* variable) {
    const char* named = std::getenv(variable);
    if (named == nullptr) {
        return nullptr;
    }
    const std::string text = named;
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return nullptr;
    }
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) ? handle : nullptr;
}

// The run's gang or station speaks to it through two handles: its own process, which ends
// this run when it ends (the job it put the run in does as much on Windows, but not every
// Wine), and the event it sets where the operator's Ctrl-C would reach a run on Linux.
void follow_parent(HANDLE parent, HANDLE stop) {
    std::thread([parent, stop] {
        const HANDLE watched[] = {parent, stop};
        for (;;) {
            const DWORD woken =
                WaitForMultipleObjects(stop == nullptr ? 1 : 2, watched, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 + 1) {
                interrupt_as_from_console();
                continue;
            }
            TerminateProcess(GetCurrentProcess(), kParentGoneStatus);
        }
    }).detach();
}

}  // namespace

std::function<void(std::string_view line)> run_event_channel_from_environment() {
    const HANDLE channel = handle_named_by(kRunEventsVariable);
    // Only a pipe handed over to this run: never a stray number from a user's environment.
    if (channel == nullptr || GetFileType(channel) != FILE_TYPE_PIPE) {
        return {};
    }
    if (const HANDLE parent = handle_named_by(kRunParentVariable)) {
        follow_parent(parent, handle_named_by(kRunStopVariable));
    }
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
    return [channel](std::string_view line) {
        // The parent reads the channel at once, in a thread of its own, whatever its table
        // does: the unit never waits for the table.
        DWORD written = 0;
        WriteFile(channel, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    };
}

}  // namespace quillon::cli::production
