#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_report_clock.h"
#include "script_engine/run_observer.h"
#include "script_engine/run_outcome.h"
#include "script_engine/script_state.h"
#include "tool/version.h"

namespace quillon::cli {

// The link a run used, or tried to use.
struct ReportLink {
    enum class Kind { serial, tcp, simulated };

    Kind kind = Kind::serial;
    // serial: the device, empty when the COM port search found none; its speed once opened.
    std::string device;
    std::optional<int> baud;
    // tcp
    std::string host;
    int port = 0;
    // simulated: how the simulated unit was told to behave (--unit)
    std::string unit_options;
    bool opened = false;
    // Why it could not be opened.
    std::string error;
};

enum class RunResult {
    success,      // the script was read to its end (or to _FI)
    stopped,      // a command stopped it, or the script or the link failed
    terminated,   // cancel_flag ended it: a failed upload, a time-out, a lost link
    interrupted,  // the operator asked it to stop (Ctrl-C)
    no_link,      // the link could not be opened; nothing ran
    load_failed,  // the script was read to its end, but a load it asked for failed
};

// How a run that reached the script ended, as the report names it. A script that could not be
// opened counts as stopped.
RunResult result_of_run(script::RunOutcome outcome);

// Collects what happens in one run of a script and writes it as JSON
// (docs/run-report.schema.json). Times come from `clock`; everything else from the front end
// (the run's setting), the script engine (as its RunObserver) and the operator (note_message).
class RunReport : public script::RunObserver {
  public:
    // `mode` is "run" or "simulate". The run starts now, by `clock`.
    RunReport(std::string mode, ReportClock clock);

    // Also takes the script's SHA-256, as the file is now.
    void set_script(std::string path);
    void set_working_directory(std::string path) { working_directory_ = std::move(path); }
    void set_settings_file(std::string path, bool read);
    void set_link(ReportLink link) { link_ = std::move(link); }

    // A message box shown to the operator: it belongs to the line running, or to the run.
    void note_message(const std::string& text);

    void on_line_started(std::size_t line_number, std::string_view line,
                         std::size_t depth) override;
    void on_line_finished(script::LineOutcome outcome) override;
    void on_upload(const script::UploadRecord& upload) override;
    void on_query(std::string_view query, std::string_view reply) override;
    void set_failed_loads(std::vector<script::FailedLoad> failed) {
        failed_loads_ = std::move(failed);
    }

    // The run ends now, by `clock`.
    void finish(RunResult result, std::string status, int exit_status);

    std::string to_json() const;

    struct Line {
        std::size_t line_number = 0;  // as on_line_started told it
        std::size_t depth = 0;
        std::string text;
        std::int64_t started_ms = 0;  // by the report's clock
        std::int64_t duration_ms = 0;
        script::LineOutcome outcome = script::LineOutcome::done;
        std::vector<std::string> messages;
    };
    struct Upload {
        std::size_t line_number = 0;  // of the _LD line that made it
        script::UploadRecord record;
        std::optional<std::string> sha256;  // of the file as it was just after the load
    };
    struct Query {
        std::size_t line_number = 0;  // of the _QC line that sent it
        std::string query;
        std::string reply;  // empty when the unit gave none
    };
    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<Upload>& uploads() const { return uploads_; }
    const std::vector<Query>& queries() const { return queries_; }
    const std::vector<script::FailedLoad>& failed_loads() const { return failed_loads_; }
    // The messages shown while no line ran.
    const std::vector<std::string>& run_messages() const { return run_messages_; }
    RunResult result() const { return result_; }

  private:
    std::string mode_;
    ReportClock clock_;
    std::int64_t started_ms_;
    std::int64_t ended_ms_;
    std::string script_;
    std::optional<std::string> script_sha256_;
    std::string working_directory_;
    std::string settings_file_;
    bool settings_read_ = false;
    ReportLink link_;
    std::vector<Line> lines_;
    // The line between on_line_started and on_line_finished, if any.
    std::optional<std::size_t> open_line_;
    std::vector<Upload> uploads_;
    std::vector<Query> queries_;
    std::vector<script::FailedLoad> failed_loads_;
    std::vector<std::string> run_messages_;
    RunResult result_ = RunResult::stopped;
    std::string status_;
    int exit_status_ = 0;
};

}  // namespace quillon::cli
