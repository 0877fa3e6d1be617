/*
 * Writes bytes and events as lines in the order of time, though they become complete in another
 * order. Bytes gather in one open run for each direction; finish() turns a run into a line in
 * held_, and unit events go there directly through hold(). write_ready_lines() sorts the held
 * lines and writes those that began before any run still open. Events of the tool and the
 * rehearsal close both runs first, so everything up to them is written at once. Each run or event
 * takes its number from next_order_ when it begins, which settles ties within a millisecond.
 */
#include "cli/rehearsal/transcript.h"

#include <algorithm>
#include <cstdio>

#include "cli/line_ends.h"
#include "cli/rehearsal/transcript_format.h"

namespace quillon::cli {

namespace {

// The span points into text and copies nothing, so text must outlive it. A count beyond the end is
// cut to the size.
std::span<const std::uint8_t> as_bytes(const std::string& text, std::size_t count) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), std::min(count, text.size())};
}

std::string hex4(std::uint32_t value) {
    char text[16];
    // Pads to at least four digits: 0x1f becomes "001f".
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

bool line_end(std::uint8_t byte) {
    return byte == '\r' || byte == '\n';
}

// A text of several lines goes on indented lines of its own.
std::string indented(const std::string& text) {
    return continued_lines(text, std::string(time_stamp(0).size() + 2, ' '));
}

}  // namespace

void Transcript::unit_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes,
                               bool file_data) {
    add(to_unit_, "> ", time_ms, bytes, file_data ? Run::Kind::file_data : Run::Kind::text);
}

void Transcript::tool_received(std::int64_t time_ms, std::span<const std::uint8_t> bytes) {
    add(to_tool_, "< ", time_ms, bytes, Run::Kind::text);
}

// Takes bytes for one direction. The run must be to_unit_ or to_tool_ itself, not a copy, since
// its address tells the direction. Text to the unit goes in byte by byte to find its line ends;
// other bytes, and text past the burst limit, are added in one piece.
void Transcript::add(std::optional<Run>& run, const char* direction, std::int64_t time_ms,
                     std::span<const std::uint8_t> bytes, Run::Kind kind) {
    finish_if_quiet(time_ms);
    if (run && run->kind != kind) {
        finish(run, direction);
    }
    // Towards the unit, each of its command lines is a line here, until there are so many
    // without a pause that they would flood the transcript.
    const bool unit_lines = &run == &to_unit_ && kind == Run::Kind::text;
    while (!bytes.empty() && unit_lines && unit_burst_ <= kShownBytes) {
        // A line ends only when another byte follows its CR or LF, so a CR LF pair stays together:
        // "A\r\nB" gives the lines "A\r\n" and "B".
        if (run && line_end(run->last_byte) && !line_end(bytes.front())) {
            finish(run, direction);
        }
        if (!run) {
            tool_begins_line();
        }
        append(run, time_ms, kind, bytes.first(1));
        bytes = bytes.subspan(1);
        ++unit_burst_;
    }
    // Left over here are file data, bytes to the tool, or text to the unit once more than
    // kShownBytes came without a pause.
    if (!bytes.empty()) {
        if (!run && &run == &to_unit_) {
            tool_begins_line();
        }
        append(run, time_ms, kind, bytes);
        const auto count = static_cast<std::int64_t>(bytes.size());
        if (unit_lines) {
            unit_burst_ += count;
        } else if (&run == &to_tool_) {
            tool_burst_ += count;
        }
    }
    if (run) {
        run->last_ms = time_ms;
    }
    // A run closed above may have been the one that held lines back, so they are tried again.
    if (!held_.empty()) {
        write_ready_lines();
    }
}

void Transcript::tool_begins_line() {
    // What the unit sent so far is one line, stamped before this one; what answers this line
    // is shown anew, so that no answer appears before what caused it.
    finish(to_tool_, "< ");
    tool_burst_ = 0;
}

void Transcript::append(std::optional<Run>& run, std::int64_t time_ms, Run::Kind kind,
                        std::span<const std::uint8_t> bytes) {
    if (!run) {
        // The order number is taken as the run begins, not when it is finished, so a line keeps
        // its place among others of the same millisecond.
        run = Run{kind, time_ms, time_ms, 0, {}, 0, next_order_++};
    }
    run->count += static_cast<std::int64_t>(bytes.size());
    // The bytes must not be empty, or back() would be undefined; add() calls this only with at
    // least one.
    run->last_byte = bytes.back();
    const auto shown = static_cast<std::size_t>(kShownBytes);
    // Only the first 1024 bytes are kept while count goes on, so a long run takes little memory.
    // With 1000 kept and 100 arriving, 24 are added.
    if (kind == Run::Kind::text && run->head.size() < shown) {
        const std::size_t room = shown - run->head.size();
        run->head.append(bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
    }
}

void Transcript::finish_if_quiet(std::int64_t time_ms) {
    // A file's data is one line, however it is paced: it ends with the file.
    if (to_unit_ && to_unit_->kind == Run::Kind::text && time_ms - to_unit_->last_ms > kRunGapMs) {
        finish(to_unit_, "> ");
        unit_burst_ = 0;
    }
    // A unit that goes on sending gets one line for all of it; it reaches the tool in pieces
    // with pauses between them because each piece takes its time on the line.
    if (to_tool_ && time_ms - to_tool_->last_ms > kRunGapMs && tool_burst_ <= kShownBytes) {
        finish(to_tool_, "< ");
    }
}

// Turns the run into a held line and leaves it empty; with no open run it does nothing, so callers
// need not test. The line carries the time the run began, not the time it ended.
void Transcript::finish(std::optional<Run>& run, const char* direction) {
    if (!run) {
        return;
    }
    std::string text = direction;
    if (run->kind == Run::Kind::file_data) {
        text += "[data: " + std::to_string(run->count) + " bytes]";
    } else if (run->count > kShownBytes) {
        // Over 1024 bytes only the first 64 are shown, though head holds more: 3000 bytes give
        // "[text: 3000 bytes, the first 64 shown]" and then those 64.
        text += "[text: " + std::to_string(run->count) + " bytes, the first " +
                std::to_string(kHeadBytes) + " shown] " +
                printable_bytes(as_bytes(run->head, kHeadBytes));
    } else {
        text += printable_bytes(as_bytes(run->head, run->head.size()));
    }
    held_.push_back({run->start_ms, run->order, std::move(text)});
    run.reset();
}

void Transcript::write_ready_lines() {
    // A line waits for the runs still open that began before it.
    std::optional<Line> first_open;
    // Finds the earlier of the two open runs. If it began at 5 ms, a held line of 3 ms can go out,
    // but one of 7 ms must wait, since the run's own line belongs before it.
    for (const std::optional<Run>* run : {&to_unit_, &to_tool_}) {
        if (*run) {
            const Line begun{(*run)->start_ms, (*run)->order, {}};
            if (!first_open || begun < *first_open) {
                first_open = begun;
            }
        }
    }
    std::sort(held_.begin(), held_.end());
    auto line = held_.begin();
    for (; line != held_.end() && (!first_open || *line < *first_open); ++line) {
        out_ << time_stamp(line->time_ms) << line->text << '\n';
    }
    // The lines written are the front of the sorted list, so erasing that range leaves just the
    // waiting ones.
    held_.erase(held_.begin(), line);
}

// With both runs closed nothing is left to wait for, so write_ready_lines() empties held_. The
// burst counts start again, as after a pause.
void Transcript::write_all_lines() {
    finish(to_unit_, "> ");
    finish(to_tool_, "< ");
    unit_burst_ = 0;
    tool_burst_ = 0;
    write_ready_lines();
}

void Transcript::file_announced(std::int64_t time_ms, const std::string& header) {
    hold(time_ms, "unit: ",
         "file announced by the header \"" + printable_bytes(as_bytes(header, header.size())) +
             "\"");
}

void Transcript::file_stored(std::int64_t time_ms, const sim::StoredFile& file) {
    // Ends the line of the file's data, which began earlier and so sorts before the line held
    // below.
    finish(to_unit_, "> ");
    const std::string checksum = file.checksum_ok()
                                     ? "checksum " + hex4(file.checksum) + " as announced"
                                     : "checksum " + hex4(file.checksum) + ", but " +
                                           hex4(file.announced_checksum) +
                                           " was announced: CHECKSUM MISMATCH";
    hold(time_ms, "unit: ",
         "file " + std::to_string(++stored_files_) +
             " stored: " + std::to_string(file.data.size()) + " bytes for address " +
             file.load_address + ", version " + file.version + ", " + checksum);
}

void Transcript::link_dropped(std::int64_t time_ms) {
    finish(to_unit_, "> ");
    hold(time_ms, "unit: ", "drops the link");
}

void Transcript::end(int exit_status) {
    // The clock's reading itself is taken as the script's duration, so it has to count from the
    // start of the rehearsal.
    const std::int64_t now = now_ms_();
    event(now, "end: ",
          "exit status " + std::to_string(exit_status) + "; the script would take about " +
              about_duration(now) + " on a real unit");
    out_.flush();
}

void Transcript::end_stopped(int exit_status) {
    const std::int64_t now = now_ms_();
    event(now, "end: ",
          "exit status " + std::to_string(exit_status) + " after " + about_duration(now) +
              " of virtual time; on a real unit the script would still be waiting");
    out_.flush();
}

void Transcript::hold(std::int64_t time_ms, const char* kind, const std::string& text) {
    // Only stored, not written: the line goes out with a later add() or event(), when no earlier
    // run is open.
    held_.push_back({time_ms, next_order_++, kind + indented(text)});
}

void Transcript::event(std::int64_t time_ms, const char* kind, const std::string& text) {
    // Held before the runs are closed, yet written after them: sorting puts the runs first, as
    // they began earlier.
    hold(time_ms, kind, text);
    write_all_lines();
}

}  // namespace quillon::cli
