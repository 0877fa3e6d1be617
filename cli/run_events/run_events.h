#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::cli::production {

// The environment variable that names the descriptor (on Windows, the handle) on which a run
// started by a gang or a station writes its events. Plumbing between quillon-cli and itself,
// not an interface.
inline constexpr const char* kRunEventsVariable = "QUILLON_RUN_EVENTS_FD";
// The process number of that gang or station (on Windows, a handle to it): the run ends when
// it ends.
inline constexpr const char* kRunParentVariable = "QUILLON_RUN_PARENT";
// On Windows, where a run has no signals: the event that its parent sets to stop it after its
// current line, as a Ctrl-C on its own console would.
inline constexpr const char* kRunStopVariable = "QUILLON_RUN_STOP";

// What a run tells its parent for the live table, one JSON line each.
struct RunEvent {
    enum class Kind {
        line,        // a command line started
        upload,      // a file is going out
        upload_end,  // the progress of that file is no longer shown
    };

    Kind kind = Kind::line;
    // line
    std::size_t line_number = 0;
    std::string text;
    // upload
    std::string file;
    std::int64_t bytes_sent = 0;
    std::int64_t bytes_total = 0;
    std::optional<double> bytes_per_second;
    std::optional<std::int64_t> ms_left;
    bool waiting_for_cts = false;

    bool operator==(const RunEvent&) const = default;
};

// One line of JSON, with its line end. Texts are cut so that a line stays short enough to
// pass through a pipe in one piece.
std::string encode_event(const RunEvent& event);
// Nothing when the line is no event this program writes.
std::optional<RunEvent> decode_event(std::string_view line);

}  // namespace quillon::cli::production
