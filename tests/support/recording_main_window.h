#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/engine_events.h"

namespace quillon::sim {

// The engine's events, written down in the order they came.
class RecordingMainWindow : public link::EngineEvents {
  public:
    std::vector<std::string> statuses;
    std::optional<bool> buttons_enabled;  // nothing until told either way
    int enabled = 0;
    int disabled = 0;
    std::vector<bool> hourglass;  // every change of the cursor, in order
    int terminal_clears = 0;
    int focused = 0;
    int progress_hides = 0;
    int ethernet_hides = 0;

    std::string last_status() const { return statuses.empty() ? std::string{} : statuses.back(); }
    bool hourglass_shown() const { return !hourglass.empty() && hourglass.back(); }

    void status(const std::string& text) override { statuses.push_back(text); }
    void runs_enabled(bool on) override {
        buttons_enabled = on;
        ++(on ? enabled : disabled);
    }
    void busy(bool on) override { hourglass.push_back(on); }
    void terminal_cleared() override { ++terminal_clears; }
    void terminal_focus_wanted() override { ++focused; }
    void link_closed() override { ++progress_hides; }
    void serial_selection_started() override { ++ethernet_hides; }
};

}  // namespace quillon::sim
