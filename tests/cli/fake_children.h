/*
 * Plays the part of child processes so that tests can steer them by hand. start() files the
 * arguments and handlers under a new id, and say() and end() later call those handlers directly,
 * before they return. Ended children stay in the map, so their arguments and signal counts can
 * still be read.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/production/child_processes.h"

namespace quillon::cli::production {

// Runs that only pretend: each start is recorded, and the test makes a run write and end.
// A wait lets `pass_ms` do the waiting (virtual time, usually) and then `during_wait` act.
class FakeChildren : public ChildProcesses {
  public:
    struct Child {
        std::vector<std::string> arguments;
        Handlers handlers;
        int interrupts = 0;
        int terminations = 0;
        bool running = true;
    };

    Started start(const std::vector<std::string>& arguments, Handlers handlers) override {
        // Refuses one start and clears itself, so a second try succeeds; the refused start uses up
        // no id.
        if (refuse_next) {
            refuse_next = false;
            return {-1, "cannot start quillon-cli: Resource temporarily unavailable"};
        }
        const Id id = next_id_++;
        children[id] = {arguments, std::move(handlers)};
        return {id, {}};
    }
    // Only counts the request: the child runs on until the test calls end(), which lets a test
    // play one that is slow to stop.
    void interrupt(Id id) override { ++children.at(id).interrupts; }
    void terminate(Id id) override { ++children.at(id).terminations; }
    void wait(int max_ms) override {
        if (pass_ms) {
            pass_ms(max_ms);
        }
        if (during_wait) {
            during_wait();
        }
    }
    std::size_t running() const override {
        std::size_t count = 0;
        for (const auto& [id, child] : children) {
            count += child.running ? 1 : 0;
        }
        return count;
    }

    void say(Id id, ChildStream stream, std::string_view bytes) {
        children.at(id).handlers.output(stream, bytes);
    }
    // Ends the run, with the report it wrote (none when empty).
    void end(Id id, int exit_status, const std::string& report = {}) {
        Child& child = children.at(id);
        if (!report.empty()) {
            // The temporary stream closes at the end of this statement, so the report is complete
            // before the ended handler can read it.
            std::ofstream(argument_after(id, "--report")) << report;
        }
        // Cleared before the handler runs, so running() no longer counts this child if the handler
        // asks.
        child.running = false;
        child.handlers.ended(exit_status);
    }
    std::string argument_after(Id id, const std::string& option) const {
        const std::vector<std::string>& arguments = children.at(id).arguments;
        // Stopping one short of the end means an option in last place, with no value after it,
        // gives an empty result.
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == option) {
                return arguments[i + 1];
            }
        }
        return {};
    }

    std::map<Id, Child> children;
    bool refuse_next = false;
    std::function<void(int max_ms)> pass_ms;
    std::function<void()> during_wait;

  private:
    Id next_id_ = 1;
};

}  // namespace quillon::cli::production
