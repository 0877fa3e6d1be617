#pragma once

#include <optional>
#include <string>

#include "cli/run_report.h"
#include "platform/operator.h"

namespace quillon::cli {

// Shows everything through the operator it wraps and writes each message box down in the
// run report as well, when there is one.
class ReportingOperator : public platform::Operator {
  public:
    explicit ReportingOperator(platform::Operator& shown_by, RunReport* report = nullptr)
        : shown_by_(shown_by), report_(report) {}

    // The report is made once the run's clock is there, after the platform that needs this
    // operator.
    void set_report(RunReport* report) { report_ = report; }

    void message(const std::string& text) override {
        if (report_ != nullptr) {
            report_->note_message(text);
        }
        shown_by_.message(text);
    }
    bool ask_ok_cancel(const std::string& title, const std::string& text) override {
        return shown_by_.ask_ok_cancel(title, text);
    }
    bool ask_yes_no(const std::string& title, const std::string& text) override {
        return shown_by_.ask_yes_no(title, text);
    }
    std::optional<std::string> choose_file(const std::string& filter,
                                           const std::string& initial_dir) override {
        return shown_by_.choose_file(filter, initial_dir);
    }

  private:
    platform::Operator& shown_by_;
    RunReport* report_;
};

}  // namespace quillon::cli
