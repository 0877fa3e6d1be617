#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "app/presenters/progress_view.h"
#include "upload/load_progress.h"

namespace quillon::presenters {

// The progress window of a transfer, without the window: what it shows, built from what the
// load tells. Its Cancel asks the tool to cancel the load. Front ends observe the view and
// draw it.
class ProgressPresenter : public upload::LoadProgress {
  public:
    using Observer = std::function<void(const ProgressView&)>;

    // The rate is measured over this much of the recent past, so that a unit that slows
    // down while it writes its flash shows up in the estimate within a few blocks.
    static constexpr std::int64_t kRateWindowMs = 5000;

    // `cancel` is what the Cancel button does.
    explicit ProgressPresenter(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ProgressPresenter(const ProgressPresenter&) = delete;
    ProgressPresenter& operator=(const ProgressPresenter&) = delete;

    const ProgressView& view() const { return view_; }
    // Called after every change of the view.
    void set_observer(Observer observer) { observer_ = std::move(observer); }
    void set_caption(std::string caption);

    // Fills the labels from `load` and shows the window with a bar of `whole_blocks` steps (at
    // least 1). `now_ms` starts the rate measurement.
    void load_started(const upload::FileLoad& load, int whole_blocks, std::int64_t now_ms) override;
    void bytes_sent(std::int64_t count, std::int64_t now_ms) override;
    // The bar stays full when a last, shorter block steps it beyond its maximum.
    void block_done() override;
    void waiting_for_cts(bool waiting) override;
    // Empties the bar and hides the window; the labels keep their texts.
    void load_ended() override;
    void CancelButtonClick() { cancel_(); }

  private:
    struct Sample {
        std::int64_t time_ms;
        std::int64_t bytes_sent;
    };

    void measure_rate(std::int64_t now_ms);
    void changed();

    std::function<void()> cancel_;
    ProgressView view_;
    Observer observer_;
    // The oldest sample is the last one at or before the start of the rate window.
    std::deque<Sample> samples_;
};

// file_checksum as the progress window shows it: upper-case hexadecimal, no leading zeros.
std::string upper_hex(std::uint32_t value);

}  // namespace quillon::presenters
