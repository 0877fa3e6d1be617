#pragma once

#include <string>

#include "app/presenters/status_line_only.h"
#include "cli/rehearsal/transcript.h"

namespace quillon::cli {

// The main window of a rehearsal: every status text goes into the transcript.
class TranscriptWindow : public presenters::StatusLineOnly {
  public:
    explicit TranscriptWindow(Transcript& transcript) : transcript_(transcript) {}

  private:
    void show_status(const std::string& text) override { transcript_.status(text); }

    Transcript& transcript_;
};

}  // namespace quillon::cli
