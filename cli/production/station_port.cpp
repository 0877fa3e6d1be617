/*
 * Moves one place through waiting, running, watching and back, one short step at a time. While
 * waiting, look opens the probe, sends a carriage return and starts a run once a prompt arrives;
 * run_ended then hands over to watch, which keeps asking until the unit falls silent or its link
 * fails. Deadlines are stored as times and compared with the clock on later steps. wait_again
 * leads back to waiting, and stop ends the cycle.
 */
#include "cli/production/station_port.h"

namespace quillon::cli::production {

namespace {

constexpr const char* kWaiting = "waiting for a unit";
constexpr const char* kWatching = "waiting for the unit to go";

}  // namespace

void StationPort::step() {
    const std::int64_t now = now_ms_();
    if (phase_ == Phase::waiting) {
        look(now);
    } else if (phase_ == Phase::watching) {
        watch(now);
    }
}

// Ignored unless a run is in progress, so a stray call cannot move a place out of waiting or
// stopped.
void StationPort::run_ended() {
    if (phase_ != Phase::running) {
        return;
    }
    if (stop_after_run_) {
        phase_ = Phase::stopped;
        activity_ = "stopped";
        return;
    }
    phase_ = Phase::watching;
    activity_ = kWatching;
    next_open_ms_ = now_ms_();
}

void StationPort::stop() {
    if (phase_ == Phase::running) {
        stop_after_run_ = true;
        return;
    }
    probe_.close();
    phase_ = Phase::stopped;
    activity_ = "stopped";
}

void StationPort::wait_again(std::int64_t next_look_ms, std::string activity) {
    probe_.close();
    phase_ = Phase::waiting;
    next_look_ms_ = next_look_ms;
    activity_ = std::move(activity);
}

void StationPort::look(std::int64_t now) {
    if (probe_.state() == UnitProbe::State::closed) {
        if (now < next_look_ms_) {
            return;
        }
        probe_.open();
        look_started_ms_ = now;
        // -1 marks that this look has sent no carriage return yet.
        carriage_return_ms_ = -1;
    }
    switch (probe_.state()) {
        case UnitProbe::State::closed:
            return;
        case UnitProbe::State::failed:
            wait_again(now + timing_.look_every_ms,
                       std::string(kWaiting) + " (" + probe_.why() + ")");
            return;
        case UnitProbe::State::opening:
            if (now - look_started_ms_ >= timing_.connect_ms) {
                wait_again(now + timing_.look_every_ms, std::string(kWaiting) + " (no connection)");
            }
            return;
        case UnitProbe::State::open:
            break;
    }
    if (carriage_return_ms_ < 0) {
        probe_.send_carriage_return();
        carriage_return_ms_ = now;
        return;
    }
    if (probe_.last_prompt_ms() >= 0) {
        // The run opens the device itself; a serial device is held by one program at a time.
        probe_.close();
        // The phase is set before start_run_, because a run that cannot start may call run_ended
        // inside it, and run_ended acts in the running phase alone.
        phase_ = Phase::running;
        activity_ = "running";
        start_run_();  // may end the run at once, when it cannot start
        return;
    }
    if (now - carriage_return_ms_ >= timing_.answer_ms) {
        wait_again(now + timing_.look_every_ms, std::string(kWaiting) + " (no answer)");
    }
}

void StationPort::watch(std::int64_t now) {
    if (probe_.state() == UnitProbe::State::closed) {
        if (now < next_open_ms_) {
            return;
        }
        probe_.open();
        // Silence is counted from each opening, so time spent with the device busy does not make
        // the unit look gone.
        last_answer_ms_ = now;
        next_carriage_return_ms_ = now;
    }
    switch (probe_.state()) {
        case UnitProbe::State::closed:
            return;
        case UnitProbe::State::failed:
            if (probe_.busy()) {
                // Held by another program: nothing can be told of the unit, so it stays.
                activity_ = std::string(kWatching) + " (" + probe_.why() + ")";
                probe_.close();
                next_open_ms_ = now + timing_.watch_every_ms;
                return;
            }
            // The device or connection went away, so the unit has gone; passing now lets a new
            // look begin at the next step.
            wait_again(now, kWaiting);
            return;
        case UnitProbe::State::opening:
            break;
        case UnitProbe::State::open:
            if (now >= next_carriage_return_ms_) {
                probe_.send_carriage_return();
                next_carriage_return_ms_ = now + timing_.watch_every_ms;
            }
            break;
    }
    if (probe_.last_prompt_ms() > last_answer_ms_) {
        last_answer_ms_ = probe_.last_prompt_ms();
    }
    // With the defaults, a probe open from 10000 that gets no prompt counts as gone at 13000; a
    // prompt at 11200 moves that to 14200.
    if (now - last_answer_ms_ >= timing_.gone_after_ms) {
        wait_again(now, kWaiting);
    }
}

}  // namespace quillon::cli::production
