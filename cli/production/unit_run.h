#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/production/child_processes.h"
#include "cli/production/line_splitter.h"
#include "cli/production/live_table.h"
#include "cli/production/production_console.h"
#include "cli/production/unit_outcome.h"
#include "cli/run_report_clock.h"

namespace quillon::cli::production {

// One unit's run as a gang or a station sees it: a child process whose every line of output
// is passed on with the unit's name in front, whose events keep its row of the live table,
// and whose end is read from its report.
class UnitRun {
  public:
    struct Setup {
        ChildProcesses& children;
        ProductionConsole& console;
        std::function<std::int64_t()> now_ms;  // a steady clock
        ReportClock wall_ms;                   // the time of day
    };

    UnitRun(std::string name, Setup setup)
        : name_(std::move(name)),
          prefix_("[" + name_ + "] "),
          setup_(std::move(setup)),
          out_lines_(
              [this](std::string_view line) { setup_.console.unit_out_line(prefix_, line); }),
          err_lines_([this](std::string_view line) { on_err_line(line); }),
          event_lines_([this](std::string_view line) { on_event_line(line); }) {}
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;

    // Starts quillon-cli with `arguments`, which give `report_path` as its report. `ended`
    // is called once, when the run has ended and its outcome is known.
    void start(const std::vector<std::string>& arguments, std::string report_path,
               std::function<void()> ended);
    // The script ends after its current line.
    void interrupt();
    // The run ends at once.
    void terminate();

    bool running() const { return id_.has_value(); }
    const std::string& name() const { return name_; }
    UnitRow row() const;
    // Known once the run has ended.
    const UnitOutcome& outcome() const { return outcome_; }

  private:
    void on_output(ChildStream stream, std::string_view bytes);
    void on_err_line(std::string_view line);
    void on_event_line(std::string_view line);
    void on_end(int exit_status);

    std::string name_;
    std::string prefix_;
    Setup setup_;
    LineSplitter out_lines_;
    LineSplitter err_lines_;
    LineSplitter event_lines_;
    std::optional<ChildProcesses::Id> id_;
    std::string report_path_;
    std::function<void()> ended_;
    bool interrupted_ = false;
    bool ended_at_once_ = false;
    bool ran_ = false;
    std::int64_t started_ms_ = 0;
    // For the table and for a run that ends without a report.
    std::string line_;
    std::string load_;
    std::string status_;
    std::string last_said_;
    UnitOutcome outcome_;
};

// The options of the single run that loads `unit` as the production line's own options say:
// the same script, settings, line speed and answer, and a report to `report_path`.
std::vector<std::string> single_run_arguments(const CliOptions& options, const UnitLink& unit,
                                              const std::string& report_path);

}  // namespace quillon::cli::production
