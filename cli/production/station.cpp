#include "cli/production/station.h"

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

struct Place {
    UnitLink link;
    std::unique_ptr<UnitProbe> probe;
    std::unique_ptr<StationPort> port;
    std::unique_ptr<UnitRun> run;  // the last run, kept until the next one starts
    std::string last_verdict;
};

class Station {
  public:
    Station(const ProductionSetup& setup, StationTiming timing)
        : setup_(setup), timing_(timing), started_ms_(setup.now_ms()) {}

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
    std::int64_t started_ms_;
    std::vector<std::unique_ptr<Place>> places_;
    ScratchFolder scratch_;
    StationLogFile log_;
    std::vector<UnitOutcome> outcomes_;
    StopLevel acted_on_ = StopLevel::none;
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
    console.err_line(summary_line(outcomes_));
    if (!console.live()) {
        console.err_line(count_line());
    }
    return acted_on_ == StopLevel::at_once ? kExitEndedAtOnce : combined_exit_status(outcomes_);
}

void Station::start_run(Place& place) {
    place.run = std::make_unique<UnitRun>(
        place.link.name(),
        UnitRun::Setup{setup_.children, setup_.console, setup_.now_ms, setup_.wall_ms});
    const std::string report = scratch_.next_file("unit");
    place.run->start(single_run_arguments(setup_.options, place.link, report), report,
                     [this, &place] { run_ended(place); });
}

void Station::run_ended(Place& place) {
    ProductionConsole& console = setup_.console;
    const UnitOutcome& outcome = place.run->outcome();
    outcomes_.push_back(outcome);
    if (!setup_.options.log_file.empty()) {
        if (const auto problem = log_.append(station_log_line(outcome))) {
            console.err_line("error: cannot write the log " + setup_.options.log_file + ": " +
                             *problem);
        }
    }
    console.err_line(
        verdict_line(outcome, console.live() ? console.columns() : 80, console.live()));
    console.err_line(unit_line(outcome));
    if (!console.live()) {
        console.err_line(count_line());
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
    } else {
        setup_.console.err_line("station: ending every run at once");
    }
    for (const auto& place : places_) {
        place->port->stop();
        if (asked == StopLevel::at_once && place->run) {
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
    int passed = 0;
    for (const UnitOutcome& outcome : outcomes_) {
        passed += outcome.succeeded() ? 1 : 0;
    }
    const auto done = static_cast<double>(outcomes_.size());
    const double hours =
        static_cast<double>(std::max<std::int64_t>(setup_.now_ms() - started_ms_, 1)) / 3.6e6;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", done / hours);
    return "station: " + std::to_string(passed) + " passed, " +
           std::to_string(outcomes_.size() - static_cast<std::size_t>(passed)) + " failed, " +
           rate + " units per hour";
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
    std::vector<std::string> lines = table_lines(rows);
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
