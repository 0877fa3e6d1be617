#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "script_engine/run_observer.h"

namespace quillon::app {

// Tells the main window each time a script line starts: from then on a script runs, and the
// Stop button may ask it to end.
class ScriptLineWatch : public script::RunObserver {
  public:
    explicit ScriptLineWatch(std::function<void(std::string_view line)> on_line)
        : on_line_(std::move(on_line)) {}

    void on_line_started(std::size_t, std::string_view line, std::size_t) override {
        on_line_(line);
    }
    void on_line_finished(script::LineOutcome) override {}
    void on_upload(const script::UploadRecord&) override {}

  private:
    std::function<void(std::string_view line)> on_line_;
};

}  // namespace quillon::app
