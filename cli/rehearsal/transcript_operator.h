#pragma once

#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/rehearsal/transcript.h"
#include "platform/operator.h"

namespace quillon::cli {

// The operator of a rehearsal: every box goes into the transcript, and every question is
// answered as --answer says, never asked on a terminal.
class TranscriptOperator : public platform::Operator {
  public:
    TranscriptOperator(Transcript& transcript, CliOptions::Answer answer)
        : transcript_(transcript), answer_(answer) {}

    void message(const std::string& text) override { transcript_.message(text); }
    bool ask_ok_cancel(const std::string& title, const std::string& text) override {
        return ask(title, text, "OK", "Cancel");
    }
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        return ask(title, text, "Yes", "No");
    }
    std::optional<std::string> choose_file(const std::string& filter,
                                           const std::string& initial_dir) override;

  private:
    bool ask(const std::string& title, const std::string& text, const char* yes, const char* no);

    Transcript& transcript_;
    CliOptions::Answer answer_;
};

}  // namespace quillon::cli
