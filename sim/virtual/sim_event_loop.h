#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/event_loop.h"

namespace quillon::sim {

// Virtual time. Two kinds of scheduled work:
// - world tasks (bytes on a wire, the unit's doings) run while time passes, pumped or not;
// - events (data arrival, timer ticks, socket events) run only inside pump(), once due.
// sleep_ms advances the clock; a wait loop of pump() and sleep_ms(1) thus behaves as on a PC,
// but a 22 s time-out takes microseconds.
class SimEventLoop : public platform::EventLoop {
  public:
    using Action = std::function<void()>;
    using TaskId = std::uint64_t;

    void pump() override;
    void sleep_ms(int ms) override;
    // Sleeps until an event is due or the world has done something (a byte on the wire, a
    // device gone), so a wait sees each change at the same millisecond as with one pass per
    // millisecond; the clock goes there in one step, not 1 ms at a time.
    int pass_until_event(int max_ms) override;
    std::int64_t now_ms() const override { return now_; }

    TaskId at_world(std::int64_t time, Action action);
    TaskId post(std::int64_t time, Action action);
    void cancel(TaskId id);

    // An idle application: pumps and sleeps in 1 ms steps for `ms` of virtual time.
    void run_for(std::int64_t ms);

    std::int64_t pumps() const { return pumps_; }
    std::int64_t slept_ms() const { return slept_; }

  private:
    using Key = std::pair<std::int64_t, TaskId>;  // due time, then order of scheduling

    std::map<Key, Action> world_;
    std::map<Key, Action> events_;
    std::map<TaskId, Key> where_;
    std::int64_t now_ = 0;
    TaskId next_id_ = 1;
    std::int64_t pumps_ = 0;
    std::int64_t slept_ = 0;
    std::int64_t world_tasks_run_ = 0;
};

}  // namespace quillon::sim
