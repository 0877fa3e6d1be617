#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "sim/virtual/unit_watcher.h"

namespace quillon::cli {

// The record of a rehearsal, one event per line in the order of time, each stamped with its
// virtual time (see time_stamp):
//   "> TEXT"   bytes the unit received, one line for each line of its command line;
//   "< TEXT"   bytes from the unit that reached the tool, what came within kRunGapMs on one
//              line (all of it, once more than kShownBytes came since the tool began its
//              last line);
//   "> [data: N bytes]"  the data of a file;
//   "> [text: N bytes, the first 64 shown] TEXT"  more than kShownBytes in one line;
//   "status: ", "message: ", "question: ", "answer: "  as quillon-cli shows them on a run;
//   "unit: "   what the unit did: a file announced, a file stored, the link dropped;
//   "rehearsal: "  the rehearsal's own notes;
//   "end: "    the exit status and how long the script would take on a real unit, or that
//              the rehearsal stopped it.
// TEXT is as printable_bytes writes it. Further lines of a multi-line text are indented.
class Transcript : public sim::UnitWatcher {
  public:
    static constexpr std::int64_t kRunGapMs = 10;
    static constexpr std::int64_t kShownBytes = 1024;
    static constexpr std::size_t kHeadBytes = 64;

    Transcript(std::ostream& out, std::function<std::int64_t()> now_ms)
        : out_(out), now_ms_(std::move(now_ms)) {}

    void status(const std::string& text) { event(now_ms_(), "status: ", text); }
    void message(const std::string& text) { event(now_ms_(), "message: ", text); }
    void question(const std::string& title, const std::string& text) {
        event(now_ms_(), "question: ", title + ": " + text);
    }
    void answer(const std::string& text) { event(now_ms_(), "answer: ", text); }
    void note(const std::string& text) { event(now_ms_(), "rehearsal: ", text); }
    // The last line: the exit status and how long the script would take on a real unit.
    void end(int exit_status);
    // The last line of a rehearsal that stopped a script which would have waited on.
    void end_stopped(int exit_status);

    // sim::UnitWatcher
    void unit_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes,
                       bool file_data) override;
    void tool_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes) override;
    void file_announced(std::int64_t time_ms, const std::string& header) override;
    void file_stored(std::int64_t time_ms, const sim::StoredFile& file) override;
    void link_dropped(std::int64_t time_ms) override;

  private:
    // Bytes one way that follow each other closely, shown as one line.
    struct Run {
        enum class Kind { text, file_data };
        Kind kind = Kind::text;
        std::int64_t start_ms = 0;
        std::int64_t last_ms = 0;
        std::int64_t count = 0;
        std::string head;  // the first kShownBytes bytes
        std::uint8_t last_byte = 0;
        std::uint64_t order = 0;
    };
    // Lines of the same time keep the order in which what they tell began.
    struct Line {
        std::int64_t time_ms;
        std::uint64_t order;
        std::string text;
        bool operator<(const Line& other) const {
            return time_ms != other.time_ms ? time_ms < other.time_ms : order < other.order;
        }
    };

    void add(std::optional<Run>& run, const char* direction, std::int64_t time_ms,
             std::span<const std::uint8_t> bytes, Run::Kind kind);
    void append(std::optional<Run>& run, std::int64_t time_ms, Run::Kind kind,
                std::span<const std::uint8_t> bytes);
    void tool_begins_line();
    void finish_if_quiet(std::int64_t time_ms);
    void finish(std::optional<Run>& run, const char* direction);
    // Writes the lines held back that no open run began before, in the order of time.
    void write_ready_lines();
    void write_all_lines();
    void hold(std::int64_t time_ms, const char* kind, const std::string& text);
    void event(std::int64_t time_ms, const char* kind, const std::string& text);

    std::ostream& out_;
    std::function<std::int64_t()> now_ms_;
    std::optional<Run> to_unit_;
    std::optional<Run> to_tool_;
    std::int64_t unit_burst_ = 0;  // of text to the unit without a pause
    std::int64_t tool_burst_ = 0;  // from the unit since the tool last began a line
    std::vector<Line> held_;       // until the runs that began before them are complete
    std::uint64_t next_order_ = 0;
    int stored_files_ = 0;
};

}  // namespace quillon::cli
