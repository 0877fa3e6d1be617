#include "cli/production/station.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/production/live_table.h"
#include "cli/production/scratch_folder.h"
#include "cli/production/station_log.h"
#include "cli/production/unit_run.h"
#include "cli/production/verdict_line.h"

namespace quillon::cli::production {

namespace {

// How long a pass waits for the runs' output; the probes are stepped after each.
constexpr int kPassMs = 20;

// Why a run that the station's end cut short failed, in its log line.
constexpr const char* kCutByEnd =
    "ended at once, before its script's end: the station was told to end (SIGTERM or SIGHUP)";

struct Place {
    UnitLink link;
    std::unique_ptr<UnitProbe> probe;
    std::unique_ptr<StationPort> port;
    std::unique_ptr<UnitRun> run;  // the last run, kept until the next one starts
    std::string last_verdict;
};

class Station {
  public:
    Station(const ProductionSetup& setup, StationTiming timing) : setup_(setup), timing_(timing) {}

    int run(std::vector<StationPlace> places, const std::function<void()>& pump_events);

  private:
    void start_run(Place& place);
    void run_ended(Place& place);
    void act_on(StopLevel asked);
    bool all_stopped() const;
    std::string count_line() const;
    std::vector<std::string> live_lines() const;

    const ProductionSetup& setup_;
    StationTiming timing_;
    std::vector<std::unique_ptr<Place>> places_;
    ScratchFolder scratch_;
    StationLogFile log_;
    // What the count, the summary and the exit status need of the units run so far. A
    // station runs for days: keeping each unit's outcome, its whole report among it, grew
    // the station by some 6 KB a unit.
    struct Tally {
        std::size_t units = 0;
        std::size_t passed = 0;
        int exit_status = 0;  // the highest of the runs
        void add(const UnitOutcome& outcome) {
            ++units;
            passed += outcome.succeeded() ? 1 : 0;
            exit_status = std::max(exit_status, outcome.exit_status);
        }
    };
    Tally all_;
    // The runs that ended on their own, not cut by the station's end.
    Tally finished_;
    StopLevel acted_on_ = StopLevel::none;
    // The rate counts from the first unit's start to the last one's end: the time before the
    // first unit was plugged in, or after the last, loads nothing.
    std::optional<std::int64_t> first_start_ms_;
    std::int64_t last_end_ms_ = 0;
    std::string count_shown_;
};

int Station::run(std::vector<StationPlace> places, const std::function<void()>& pump_events) {
    ProductionConsole& console = setup_.console;
    const std::string& log_file = setup_.options.log_file;
    if (!log_file.empty()) {
        // Said before any unit is touched, not after the first one has been loaded.
        if (const auto problem = log_.open(log_file)) {
            console.err_line("error: cannot write the log " + log_file + ": " + *problem);
            return kExitUsage;
        }
    }
    if (scratch_.path().empty()) {
        console.err_line("error: " + scratch_.error());
        return kExitScriptFailed;
    }
    std::string names;
    for (StationPlace& given : places) {
        auto place = std::make_unique<Place>();
        place->link = std::move(given.link);
        place->probe = std::move(given.probe);
        Place* at = place.get();
        place->port = std::make_unique<StationPort>(
            *place->probe, setup_.now_ms, [this, at] { start_run(*at); }, timing_);
        names += (names.empty() ? "" : ", ") + place->link.name();
        places_.push_back(std::move(place));
    }
    console.err_line("station: waiting for units on " + names + " (Ctrl-C to stop)");

    for (;;) {
        setup_.children.wait(kPassMs);
        pump_events();
        act_on(setup_.stop_level());
        for (const auto& place : places_) {
            place->port->step();
        }
        if (all_stopped() && setup_.children.running() == 0) {
            break;
        }
        console.show_live(live_lines());
        console.draw(setup_.now_ms());
    }
    console.show_live(live_lines());
    console.settle();
    console.err_line(summary_line(all_.passed, all_.units));
    if (!console.live() && count_line() != count_shown_) {
        console.err_line(count_line());
    }
    if (acted_on_ == StopLevel::at_once) {
        return kExitEndedAtOnce;
    }
    // Told to end (a service manager's stop) is the station's normal end: a run it cut is
    // logged as cut, and tells nothing of the units that were loaded.
    return (acted_on_ == StopLevel::told_to_end ? finished_ : all_).exit_status;
}

void Station::start_run(Place& place) {
    if (!first_start_ms_) {
        first_start_ms_ = setup_.now_ms();
    }
    place.run = std::make_unique<UnitRun>(
        place.link.name(),
        UnitRun::Setup{setup_.children, setup_.console, setup_.now_ms, setup_.wall_ms});
    const std::string report = scratch_.next_file("unit");
    place.run->start(single_run_arguments(setup_.options, place.link, report), report,
                     [this, &place] { run_ended(place); });
}

void Station::run_ended(Place& place) {
    ProductionConsole& console = setup_.console;
    UnitOutcome outcome = place.run->outcome();
    outcome.label = place.link.label;
    outcome.address = place.link.address();
    last_end_ms_ = setup_.now_ms();
    if (acted_on_ == StopLevel::told_to_end && !outcome.digest) {
        outcome.reason = kCutByEnd;
    } else {
        finished_.add(outcome);
    }
    all_.add(outcome);
    if (!setup_.options.log_file.empty()) {
        if (const auto problem =
                log_.append(station_log_line(outcome, {setup_.options.script, setup_.host}))) {
            console.err_line("error: cannot write the log " + setup_.options.log_file + ": " +
                             *problem);
        }
    }
    console.err_line(
        verdict_line(outcome, console.live() ? console.columns() : 80, console.live()));
    console.err_line(unit_line(outcome));
    if (!console.live()) {
        count_shown_ = count_line();
        console.err_line(count_shown_);
    }
    place.last_verdict =
        (outcome.succeeded() ? "PASS " : "FAIL ") + seconds_text(outcome.duration_ms);
    place.port->run_ended();
}

void Station::act_on(StopLevel asked) {
    if (asked <= acted_on_) {
        return;
    }
    acted_on_ = asked;
    if (asked == StopLevel::after_runs) {
        setup_.console.err_line(
            "station: stopping; the runs in progress go on (Ctrl-C again to end them at once)");
    } else if (asked == StopLevel::told_to_end) {
        setup_.console.err_line("station: told to end; ending every run at once");
    } else {
        setup_.console.err_line("station: ending every run at once");
    }
    for (const auto& place : places_) {
        place->port->stop();
        if (asked >= StopLevel::at_once && place->run) {
            place->run->terminate();
        }
    }
}

bool Station::all_stopped() const {
    for (const auto& place : places_) {
        if (place->port->phase() != StationPort::Phase::stopped) {
            return false;
        }
    }
    return true;
}

std::string Station::count_line() const {
    const auto done = static_cast<double>(all_.units);
    const double hours =
        first_start_ms_
            ? static_cast<double>(std::max<std::int64_t>(last_end_ms_ - *first_start_ms_, 1)) /
                  3.6e6
            : 1.0;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", done / hours);
    return "station: " + std::to_string(all_.passed) + " passed, " +
           std::to_string(all_.units - all_.passed) + " failed, " + rate + " units per hour";
}

std::vector<std::string> Station::live_lines() const {
    std::vector<UnitRow> rows;
    for (const auto& place : places_) {
        if (place->run && place->run->running()) {
            rows.push_back(place->run->row());
            continue;
        }
        UnitRow row{place->link.name(), {}, {}, place->port->activity()};
        if (!place->last_verdict.empty()) {
            row.state += " (last: " + place->last_verdict + ")";
        }
        rows.push_back(std::move(row));
    }
    const ProductionConsole& console = setup_.console;
    // Below the table the count, and the cursor on the line after it.
    std::vector<std::string> lines =
        console.live() ? table_lines(rows, {console.columns() - 1, console.rows() - 2})
                       : table_lines(rows);
    lines.push_back(count_line());
    return lines;
}

}  // namespace

int run_station(const ProductionSetup& setup, std::vector<StationPlace> places,
                std::function<void()> pump_events, StationTiming timing) {
    Station station(setup, timing);
    return station.run(std::move(places), pump_events);
}

}  // namespace quillon::cli::production
