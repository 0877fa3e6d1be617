/*
 * Runs one script on several units at once, a child process for each, and reduces the results to
 * one exit status. Every run is started first; then a single loop waits on the children, passes on
 * stop requests and redraws the table until none is running. Only after that are the outcomes
 * gathered, printed and, if asked for, written as one report. The runs and options.units share an
 * index, so their order must stay the same.
 */
#include "cli/production/gang.h"

#include <memory>
#include <vector>

#include "cli/exit_status.h"
#include "cli/production/gang_report.h"
#include "cli/production/live_table.h"
#include "cli/production/scratch_folder.h"
#include "cli/production/unit_run.h"
#include "cli/run_report_file.h"

namespace quillon::cli::production {

namespace {

// How long a pass waits for the runs' output: the table is redrawn at least this often.
constexpr int kPassMs = 100;

void say_report_problem(ProductionConsole& console, const std::string& path,
                        const std::string& why) {
    console.err_line("error: cannot write the report " + path + ": " + why);
}

std::vector<std::string> table_of(const std::vector<std::unique_ptr<UnitRun>>& runs,
                                  const ProductionConsole& console) {
    std::vector<UnitRow> rows;
    for (const auto& run : runs) {
        rows.push_back(run->row());
    }
    // Only a live table is given limits: a console of 80 columns and 24 rows passes 79 and 23.
    if (!console.live()) {
        return table_lines(rows);
    }
    // The cursor rests on the line below the table.
    return table_lines(rows, {console.columns() - 1, console.rows() - 1});
}

}  // namespace

int run_gang(const ProductionSetup& setup) {
    const CliOptions& options = setup.options;
    ProductionConsole& console = setup.console;
    if (!options.report_file.empty()) {
        // Asked before any unit is touched, not after the whole gang has run.
        if (const auto problem = report_path_problem(options.report_file)) {
            say_report_problem(console, options.report_file, *problem);
            return kExitUsage;
        }
    }
    // Declared before the runs, so it is destroyed after them; their report paths come from here.
    ScratchFolder scratch;
    if (scratch.path().empty()) {
        console.err_line("error: " + scratch.error());
        return kExitScriptFailed;
    }

    const std::int64_t started_at = setup.wall_ms();
    std::vector<std::unique_ptr<UnitRun>> runs;
    for (const UnitLink& unit : options.units) {
        runs.push_back(std::make_unique<UnitRun>(
            unit.name(), UnitRun::Setup{setup.children, console, setup.now_ms, setup.wall_ms}));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string report = scratch.next_file("unit");
        runs[i]->start(single_run_arguments(options, options.units[i], report), report, {});
    }

    // The highest level already carried out. It only rises, so each level is acted on once, and a
    // jump from none straight to the higher one terminates the runs without interrupting them
    // first.
    StopLevel acted_on = StopLevel::none;
    while (setup.children.running() > 0) {
        setup.children.wait(kPassMs);
        // Read after the wait, which a signal cuts short, so a Ctrl-C during it is acted on in the
        // same pass.
        const StopLevel asked = setup.stop_level();
        if (asked > acted_on) {
            acted_on = asked;
            if (asked == StopLevel::after_runs) {
                console.err_line(
                    "stopping every run after its current line (Ctrl-C again to "
                    "end them at once)");
                for (const auto& run : runs) {
                    run->interrupt();
                }
            } else {
                console.err_line("ending every run at once");
                for (const auto& run : runs) {
                    run->terminate();
                }
            }
        }
        console.show_live(table_of(runs, console));
        console.draw(setup.now_ms());
    }
    // Shown once more after the loop, which is skipped entirely when no child is running, for
    // example because none could be started.
    console.show_live(table_of(runs, console));
    console.settle();

    std::vector<UnitOutcome> outcomes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        outcomes.push_back(runs[i]->outcome());
        outcomes.back().label = options.units[i].label;
        outcomes.back().address = options.units[i].address();
        console.err_line(unit_line(outcomes.back()));
    }
    console.err_line(summary_line(outcomes));
    // Ending the runs at once overrides whatever the units' own outcomes would combine to.
    const int exit_status =
        acted_on >= StopLevel::at_once ? kExitEndedAtOnce : combined_exit_status(outcomes);
    if (!options.report_file.empty()) {
        const std::string report = gang_report_json({options.script, setup.host}, started_at,
                                                    setup.wall_ms(), outcomes, exit_status);
        // As for a single run: the exit status tells what happened to the units.
        if (const auto problem = write_file_atomically(options.report_file, report)) {
            say_report_problem(console, options.report_file, *problem);
        }
    }
    return exit_status;
}

}  // namespace quillon::cli::production
