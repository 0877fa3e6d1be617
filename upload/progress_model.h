#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "link/cancel_flag.h"
#include "platform/event_loop.h"
#include "upload/load_spec.h"
#include "upload/progress_view.h"

namespace quillon::upload {

// The progress window of a transfer, without the window: what it shows. Its Cancel raises
// the run's stop (the tool's cancel_flag), and a new upload clears it. Front ends observe
// the view and draw it.
class ProgressModel {
  public:
    using Observer = std::function<void(const ProgressView&)>;

    // The rate is measured over this much of the recent past, so that a unit that slows
    // down while it writes its flash shows up in the estimate within a few blocks.
    static constexpr std::int64_t kRateWindowMs = 5000;

    ProgressModel(platform::EventLoop& loop, link::CancelFlag& cancel_flag)
        : loop_(loop), cancel_flag_(cancel_flag) {}
    ProgressModel(const ProgressModel&) = delete;
    ProgressModel& operator=(const ProgressModel&) = delete;

    const ProgressView& view() const { return view_; }
    // Called after every change of the view.
    void set_observer(Observer observer) { observer_ = std::move(observer); }
    void set_caption(std::string caption);

    // Clears the run's stop, fills the labels from `load` and shows the window with a bar
    // of `maximum` steps (at least 1). `now_ms` starts the rate measurement. Then handles the
    // pending events once, so the window is drawn before the first block; handlers run
    // nested in it.
    void ShowProgressForm(int maximum, const LoadSpec& load, std::int64_t now_ms);
    // One block has been handed to the link. The bar stays full when a last, shorter block
    // steps it beyond its maximum.
    void step_progress_bar();
    void add_bytes_sent(std::int64_t count, std::int64_t now_ms);
    void set_waiting_for_cts(bool waiting);
    // Empties the bar and hides the window, then handles the pending events once; the labels
    // keep their texts.
    void HideProgressForm();
    void CancelButtonClick() { cancel_flag_.raise(link::CancelReason::stop_requested); }

  private:
    struct Sample {
        std::int64_t time_ms;
        std::int64_t bytes_sent;
    };

    void measure_rate(std::int64_t now_ms);
    void changed();

    platform::EventLoop& loop_;
    link::CancelFlag& cancel_flag_;
    ProgressView view_;
    Observer observer_;
    // The oldest sample is the last one at or before the start of the rate window.
    std::deque<Sample> samples_;
};

// file_checksum as the progress window shows it: upper-case hexadecimal, no leading zeros.
std::string upper_hex(std::uint32_t value);

}  // namespace quillon::upload
