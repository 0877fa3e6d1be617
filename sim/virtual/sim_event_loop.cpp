#include "sim/virtual/sim_event_loop.h"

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
    const std::int64_t world_tasks_before = world_tasks_run_;
    int passed = 0;
    do {
        sleep_ms(1);
        ++passed;
    } while (passed < max_ms && world_tasks_run_ == world_tasks_before &&
             (events_.empty() || events_.begin()->first.first > now_));
    return passed;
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
