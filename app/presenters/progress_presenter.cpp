/*
 * Turns a load's events into the figures of the progress window: labels, bar, rate and time left.
 * A load runs from load_started through bytes_sent and block_done to load_ended, with the caller
 * supplying the clock in milliseconds. Bar and byte count advance separately, and the rate comes
 * from a short queue of time and byte samples.
 */
#include "app/presenters/progress_presenter.h"

#include <algorithm>
#include <utility>

namespace quillon::presenters {

std::string upper_hex(std::uint32_t value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string text;
    // The loop runs at least once, so 0 gives "0". Digits come lowest first and go in at the
    // front: 431 yields F, A, 1 and reads "1AF".
    do {
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

void ProgressPresenter::set_caption(std::string caption) {
    view_.caption = std::move(caption);
    changed();
}

void ProgressPresenter::load_started(const upload::FileLoad& load, int whole_blocks,
                                     std::int64_t now_ms) {
    view_.visible = true;
    view_.BlockNameLabel = load.file_path;
    view_.ChecksumLabel = upper_hex(load.file_checksum);
    view_.LoadAddressLabel = load.load_address;
    view_.FileSizeLabel = std::to_string(load.file_size);
    view_.DateModifiedLabel = load.version_text;
    // A file shorter than one block has no whole block; its single block fills a bar of 1.
    view_.bar_maximum = whole_blocks > 0 ? whole_blocks : 1;
    view_.bytes_sent = 0;
    view_.bytes_total = std::max<std::int64_t>(load.file_size, 0);
    view_.bytes_per_second.reset();
    view_.ms_left.reset();
    view_.waiting_for_cts = false;
    // Old samples are dropped, and a zero-byte sample at the start gives the first rate something
    // to measure from.
    samples_.assign(1, Sample{now_ms, 0});
    changed();
}

void ProgressPresenter::block_done() {
    view_.bar_position = std::min(view_.bar_position + 1, view_.bar_maximum);
    changed();
}

void ProgressPresenter::bytes_sent(std::int64_t count, std::int64_t now_ms) {
    view_.bytes_sent += count;
    samples_.push_back(Sample{now_ms, view_.bytes_sent});
    measure_rate(now_ms);
    changed();
}

void ProgressPresenter::waiting_for_cts(bool waiting) {
    if (view_.waiting_for_cts == waiting) {
        return;
    }
    view_.waiting_for_cts = waiting;
    changed();
}

void ProgressPresenter::load_ended() {
    view_.bar_position = 0;
    view_.visible = false;
    view_.waiting_for_cts = false;
    changed();
}

void ProgressPresenter::measure_rate(std::int64_t now_ms) {
    // The second sample is tested so that the one kept is the last at or before the window's
    // start. With samples at 0, 2000, 5500 and 7000 ms and now at 7000, the first goes and the
    // rate spans 2000 to 7000.
    while (samples_.size() > 1 && samples_[1].time_ms <= now_ms - kRateWindowMs) {
        samples_.pop_front();
    }
    const Sample& oldest = samples_.front();
    const std::int64_t elapsed_ms = now_ms - oldest.time_ms;
    const std::int64_t bytes = view_.bytes_sent - oldest.bytes_sent;
    const std::int64_t remaining = std::max<std::int64_t>(view_.bytes_total - view_.bytes_sent, 0);
    // With no time elapsed a rate would divide by zero, so it stays unknown.
    if (elapsed_ms <= 0) {
        view_.bytes_per_second.reset();
        view_.ms_left = remaining == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
        return;
    }
    view_.bytes_per_second = static_cast<double>(bytes) * 1000.0 / static_cast<double>(elapsed_ms);
    if (remaining == 0) {
        view_.ms_left = 0;
    } else if (bytes > 0) {
        // Rounded up: an estimate that reaches zero while bytes remain would be a lie.
        view_.ms_left = (remaining * elapsed_ms + bytes - 1) / bytes;
    } else {
        view_.ms_left.reset();
    }
}

void ProgressPresenter::changed() {
    if (observer_) {
        observer_(view_);
    }
}

}  // namespace quillon::presenters
