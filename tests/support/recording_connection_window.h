#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/connection_window_events.h"

namespace quillon::sim {

// The Ethernet connection's window as its events reach it: what it shows now, and the events
// that may come more than once, in order.
class RecordingConnectionWindow : public link::ConnectionWindowEvents {
  public:
    bool shown = false;
    std::vector<bool> controls_changes;    // every lock (false) and unlock (true)
    std::optional<std::string> note_text;  // nothing until told
    std::vector<link::AddressPart> entries;
    std::vector<link::EnteredAddress> addresses;

    // The window starts with its controls unlocked.
    bool controls_enabled() const { return controls_changes.empty() || controls_changes.back(); }

    void window_shown(bool value) override { shown = value; }
    void connection_controls_enabled(bool enabled) override { controls_changes.push_back(enabled); }
    void note(const std::string& text) override { note_text = text; }
    void entry_wanted(link::AddressPart part) override { entries.push_back(part); }
    void address_entered(const link::EnteredAddress& address) override {
        addresses.push_back(address);
    }
};

}  // namespace quillon::sim
