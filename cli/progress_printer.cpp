/*
 * Turns a stream of progress views into console output. show() compares each view's visibility
 * with that of the view before: turning visible starts the clock for the file, turning hidden
 * writes the summary from the last visible view. In between, draw() rewrites the line on an
 * interactive console, and nothing is printed in a log.
 */
#include "cli/progress_printer.h"

#include <cstdio>
#include <string>

#include "cli/progress_format.h"

namespace quillon::cli {

namespace {

// A terminal line is redrawn at most this often, and always when something else changes.
constexpr std::int64_t kRedrawMs = 200;

}  // namespace

void ProgressPrinter::show(const presenters::ProgressView& view) {
    if (view.visible && !was_visible_) {
        started_ms_ = now_ms_();
        // A negative time makes draw() treat the first view as changed, so it is shown without
        // waiting for kRedrawMs.
        last_draw_ms_ = -1;
    }
    if (view.visible) {
        if (interactive_) {
            draw(view);
        }
        // Stored after draw(), which compares the new view's CTS state with the one before it.
        last_ = view;
    } else if (was_visible_) {
        if (interactive_) {
            draw(last_);
            out_ << '\n';
        }
        summarize(last_);
    }
    was_visible_ = view.visible;
}

void ProgressPrinter::draw(const presenters::ProgressView& view) {
    const std::int64_t now = now_ms_();
    const bool same_state = view.waiting_for_cts == last_.waiting_for_cts && last_draw_ms_ >= 0;
    // The view that reaches the total is drawn even within the 200 ms, so the line does not stop
    // short of 100%.
    if (same_state && view.bytes_sent != view.bytes_total && now - last_draw_ms_ < kRedrawMs) {
        return;
    }
    last_draw_ms_ = now;
    // The division rounds down, so 999 of 1000 bytes is 99%; a total of zero counts as 100% and is
    // not divided by.
    const int percent =
        view.bytes_total > 0 ? static_cast<int>(view.bytes_sent * 100 / view.bytes_total) : 100;
    std::string line = "\rupload: " + std::to_string(percent) + "% " +
                       std::to_string(view.bytes_sent) + "/" + std::to_string(view.bytes_total) +
                       " bytes";
    if (view.bytes_per_second) {
        line += "  " + rate_text(*view.bytes_per_second);
    }
    if (view.ms_left) {
        line += "  " + duration_text(*view.ms_left) + " left";
    }
    if (view.waiting_for_cts) {
        line += "  waiting for CTS";
    }
    // The escape sequence clears the rest of the line, where a longer earlier text would otherwise
    // show through.
    out_ << line << "\x1b[K" << std::flush;
}

void ProgressPrinter::summarize(const presenters::ProgressView& view) {
    const std::int64_t elapsed = now_ms_() - started_ms_;
    std::string line = "upload: " + view.BlockNameLabel + ": ";
    if (view.bytes_sent >= view.bytes_total) {
        line += std::to_string(view.bytes_total) + " bytes sent";
    } else {
        line += "incomplete, " + std::to_string(view.bytes_sent) + " of " +
                std::to_string(view.bytes_total) + " bytes sent";
    }
    line += ", checksum " + view.ChecksumLabel + ", in " + duration_text(elapsed);
    // Without this test an upload that ends in the millisecond it began would divide by zero. 2048
    // bytes in 500 ms give 4096 bytes per second, "4.0 KiB/s".
    if (elapsed > 0) {
        line += " (" +
                rate_text(static_cast<double>(view.bytes_sent) * 1000.0 /
                          static_cast<double>(elapsed)) +
                ")";
    }
    out_ << line << '\n' << std::flush;
}

}  // namespace quillon::cli
