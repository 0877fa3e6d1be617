#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string>

#include "cli/run_events/run_event_writer.h"
#include "cli/run_events/run_events.h"

namespace quillon::cli::production {

namespace {

// A run whose gang or station has gone (killed, or its output closed) would go on loading
// its unit with nobody to read it, holding the device and sending to it forever.
void end_with_parent() {
    const char* named = std::getenv(kRunParentVariable);
    if (named == nullptr) {
        return;
    }
    const std::string text = named;
    pid_t parent = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parent);
    if (error != std::errc() || end != text.data() + text.size() || parent <= 1) {
        return;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // It may have gone before the request was made.
    if (::getppid() != parent) {
        ::raise(SIGTERM);
    }
}

}  // namespace

std::function<void(std::string_view line)> run_event_channel_from_environment() {
    const char* named = std::getenv(kRunEventsVariable);
    if (named == nullptr) {
        return {};
    }
    end_with_parent();
    const std::string text = named;
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // Only a descriptor that is open and was handed over to this run: never one of the
    // standard three, never a stray number from a user's environment.
    struct stat status {};
    if (error != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO ||
        ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return {};
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return [fd](std::string_view line) {
        // A line fits the pipe in one piece or not at all; a full pipe drops the event, so
        // that the unit never waits for the table.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    };
}

}  // namespace quillon::cli::production
