#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/production/unit_probe.h"

namespace quillon::cli::production {

// How a station looks for units; the defaults are what the station uses.
struct StationTiming {
    std::int64_t look_every_ms = 500;    // between two looks for a unit
    std::int64_t answer_ms = 1000;       // how long the prompt may take to answer a CR
    std::int64_t connect_ms = 3000;      // how long a connection may be under way
    std::int64_t watch_every_ms = 1000;  // a CR to a unit that stays after its run
    // A unit that has not answered for this long has gone, as one whose device went away or
    // whose connection closed.
    std::int64_t gone_after_ms = 3000;
};

// One place of a station, where unit after unit is plugged in: waits until a unit answers,
// has its run started, and after the run waits until that unit has gone before it looks for
// the next. A unit is never run twice without having gone in between.
class StationPort {
  public:
    enum class Phase { waiting, running, watching, stopped };

    StationPort(UnitProbe& probe, std::function<std::int64_t()> now_ms,
                std::function<void()> start_run, StationTiming timing = {})
        : probe_(probe),
          now_ms_(std::move(now_ms)),
          start_run_(std::move(start_run)),
          timing_(timing) {}

    // Called by the station's loop, often: nothing here waits.
    void step();
    // The run that start_run began has ended.
    void run_ended();
    // No more units: a place that waits stops now, one whose run goes on when the run ends.
    void stop();

    Phase phase() const { return phase_; }
    // What the place is doing, for the table.
    const std::string& activity() const { return activity_; }

  private:
    void look(std::int64_t now);
    void watch(std::int64_t now);
    void wait_again(std::int64_t next_look_ms, std::string activity);

    UnitProbe& probe_;
    std::function<std::int64_t()> now_ms_;
    std::function<void()> start_run_;
    StationTiming timing_;
    Phase phase_ = Phase::waiting;
    bool stop_after_run_ = false;
    std::string activity_ = "waiting for a unit";
    std::int64_t next_look_ms_ = 0;
    std::int64_t look_started_ms_ = 0;
    std::int64_t carriage_return_ms_ = -1;
    std::int64_t next_open_ms_ = 0;
    std::int64_t next_carriage_return_ms_ = 0;
    std::int64_t last_answer_ms_ = 0;
};

}  // namespace quillon::cli::production
