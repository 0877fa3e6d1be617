#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "app/presenters/progress_view.h"

namespace quillon::cli {

// The progress window on a console. On a terminal: one line redrawn in place while a file
// goes out (percentage, bytes, rate, time left, and whether the unit holds CTS low). In a
// log: one summary line per file when its data phase ends.
class ProgressPrinter {
  public:
    ProgressPrinter(std::ostream& out, bool interactive, std::function<std::int64_t()> now_ms)
        : out_(out), interactive_(interactive), now_ms_(std::move(now_ms)) {}

    void show(const presenters::ProgressView& view);

  private:
    void draw(const presenters::ProgressView& view);
    void summarize(const presenters::ProgressView& view);

    std::ostream& out_;
    bool interactive_;
    std::function<std::int64_t()> now_ms_;
    bool was_visible_ = false;
    std::int64_t started_ms_ = 0;
    std::int64_t last_draw_ms_ = -1;
    presenters::ProgressView last_;
};

}  // namespace quillon::cli
