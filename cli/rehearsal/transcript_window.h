#pragma once

#include <string>

#include "app/presenters/main_window_helpers.h"
#include "cli/rehearsal/transcript.h"

namespace quillon::cli {

// The main window of a rehearsal: every status text goes into the transcript. Buttons,
// cursor and panes have no form there.
class TranscriptWindow : public presenters::MainWindowHelpers {
  public:
    explicit TranscriptWindow(Transcript& transcript) : transcript_(transcript) {}

    const std::string& last_status() const { return last_status_; }

    void set_status(const std::string& text) override {
        last_status_ = text;
        transcript_.status(text);
    }
    void enable_btns() override {}
    void disable_btns() override {}
    void show_hourglass(bool) override {}
    void clear_terminal() override {}
    void focus_terminal() override {}
    void hide_progress_window() override {}
    void hide_ethernet_window() override {}

  private:
    Transcript& transcript_;
    std::string last_status_;
};

}  // namespace quillon::cli
