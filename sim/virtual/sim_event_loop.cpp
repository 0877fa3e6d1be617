#include "sim/virtual/sim_event_loop.h"

#include <algorithm>

namespace quillon::sim {

SimEventLoop::TaskId SimEventLoop::at_world(std::int64_t time, Action action) {
    const TaskId id = next_id_++;
    const Key key{time < now_ ? now_ : time, id};
    world_.emplace(key, std::move(action));
    where_.emplace(id, key);
    return id;
}

SimEventLoop::TaskId SimEventLoop::post(std::int64_t time, Action action) {
    const TaskId id = next_id_++;
    const Key key{time, id};
    events_.emplace(key, std::move(action));
    where_.emplace(id, key);
    return id;
}

void SimEventLoop::cancel(TaskId id) {
    const auto found = where_.find(id);
    if (found == where_.end()) {
        return;
    }
    world_.erase(found->second);
    events_.erase(found->second);
    where_.erase(found);
}

void SimEventLoop::pump() {
    ++pumps_;
    // Only what was already scheduled when the pump began: an event that schedules itself
    // again for now runs at the next pump, as with a real event queue.
    const TaskId last = next_id_;
    for (auto it = events_.begin(); it != events_.end();) {
        if (it->first.first > now_) {
            break;
        }
        if (it->first.second >= last) {
            ++it;
            continue;
        }
        Action action = std::move(it->second);
        where_.erase(it->first.second);
        events_.erase(it);
        action();  // may pump and sleep in turn, as nested handlers do
        it = events_.begin();
    }
}

void SimEventLoop::sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    slept_ += ms;
    const std::int64_t until = now_ + ms;
    while (!world_.empty() && world_.begin()->first.first <= until) {
        auto it = world_.begin();
        now_ = it->first.first;
        Action action = std::move(it->second);
        where_.erase(it->first.second);
        world_.erase(it);
        ++world_tasks_run_;
        action();
    }
    now_ = until;
}

int SimEventLoop::pass_until_event(int max_ms) {
    // Nothing happens between two tasks: the clock goes straight to the millisecond at which
    // passes of 1 ms would have stopped, the first in which a task of the world or an event
    // is due, and the world's tasks run there as they would have.
    const std::int64_t start = now_;
    std::int64_t until = start + std::max(max_ms, 1);
    if (!world_.empty()) {
        until = std::min(until, world_.begin()->first.first);
    }
    if (!events_.empty()) {
        until = std::min(until, events_.begin()->first.first);
    }
    until = std::max(until, start + 1);
    sleep_ms(static_cast<int>(until - start));
    return static_cast<int>(until - start);
}

void SimEventLoop::run_for(std::int64_t ms) {
    const std::int64_t until = now_ + ms;
    while (now_ < until) {
        pump();
        sleep_ms(1);
    }
    pump();
}

}  // namespace quillon::sim
