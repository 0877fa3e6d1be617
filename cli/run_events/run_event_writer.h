#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/presenters/progress_view.h"
#include "script_engine/run_observer.h"

namespace quillon::cli::production {

// The run's side of the event channel: tells the gang or station that started it which line
// the script is on and how far a load has come (run_events.h).
class RunEventWriter : public script::RunObserver {
  public:
    // `send` takes one encoded line; `now_ms` is the run's own clock.
    RunEventWriter(std::function<void(std::string_view line)> send,
                   std::function<std::int64_t()> now_ms)
        : send_(std::move(send)), now_ms_(std::move(now_ms)) {}

    void on_line_started(std::size_t line_number, std::string_view line,
                         std::size_t depth) override;
    void on_line_finished(script::LineOutcome) override {}
    void on_upload(const script::UploadRecord&) override {}

    // Every change of the progress window; passed on at most a few times a second.
    void show_progress(const presenters::ProgressView& view);

  private:
    std::function<void(std::string_view)> send_;
    std::function<std::int64_t()> now_ms_;
    bool upload_shown_ = false;
    std::int64_t last_sent_ms_ = 0;
};

// The writer's way out when this run was started by a gang or a station: nothing otherwise.
std::function<void(std::string_view line)> run_event_channel_from_environment();

}  // namespace quillon::cli::production
