/*
 * Turns the steps of a run into encoded event lines and hands them to send_. Script lines go out
 * at once, while progress is thinned by time. upload_shown_ and last_sent_ms_ carry the state from
 * one progress view to the next.
 */
#include "cli/run_events/run_event_writer.h"

#include "cli/run_events/run_events.h"

namespace quillon::cli::production {

namespace {

// The table is redrawn five times a second; more events would only fill the channel.
constexpr std::int64_t kProgressEveryMs = 200;

}  // namespace

void RunEventWriter::on_line_started(std::size_t line_number, std::string_view line,
                                     std::size_t depth) {
    // A conditional line belongs to the line that carried it.
    if (depth > 0) {
        return;
    }
    RunEvent event;
    event.kind = RunEvent::Kind::line;
    event.line_number = line_number;
    event.text = std::string(line);
    send_(encode_event(event));
}

void RunEventWriter::show_progress(const presenters::ProgressView& view) {
    if (!view.visible) {
        // Hidden views may come repeatedly; only the first after a sent upload event reports the
        // end.
        if (upload_shown_) {
            upload_shown_ = false;
            RunEvent event;
            event.kind = RunEvent::Kind::upload_end;
            send_(encode_event(event));
        }
        return;
    }
    const std::int64_t now = now_ms_();
    // A total of 0 also counts as finished, so such a view is not held back.
    const bool finished = view.bytes_sent >= view.bytes_total;
    // The first view and a finished one skip the wait. After an event at 1000 ms, an unfinished
    // view at 1100 is dropped and one at 1200 is sent.
    if (upload_shown_ && !finished && now - last_sent_ms_ < kProgressEveryMs) {
        return;
    }
    upload_shown_ = true;
    last_sent_ms_ = now;
    RunEvent event;
    event.kind = RunEvent::Kind::upload;
    event.file = view.BlockNameLabel;
    event.bytes_sent = view.bytes_sent;
    event.bytes_total = view.bytes_total;
    event.bytes_per_second = view.bytes_per_second;
    event.ms_left = view.ms_left;
    event.waiting_for_cts = view.waiting_for_cts;
    send_(encode_event(event));
}

}  // namespace quillon::cli::production
