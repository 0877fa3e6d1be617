/*
 * Runs one script line, together with the conditional lines it carries, inside one slot of the
 * script store. run_script takes the key from the line and perform hands the line to the file
 * upload or to the member function that find_command yields. The Outcome that comes back says
 * whether the script goes on and whether another line takes over the slot. execute_line puts a
 * given line into the current slot and runs it by the same path.
 */
#include <array>
#include <utility>

#include "script/script_engine.h"
#include "script/script_messages.h"

namespace quillon::script {

namespace {

// Performed by the file upload; never skipped as unknown.
constexpr std::array<std::string_view, 7> kUploadKeys = {"_LF", "_LA", "_LV", "_LD",
                                                         "_LC", "_LP", "_LT"};

bool is_upload_key(std::string_view key) {
    for (std::string_view upload_key : kUploadKeys) {
        if (key == upload_key) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Upload keys are not in this table and yield null just as unknown ones do, so callers test
// is_upload_key as well.
ScriptEngine::Command ScriptEngine::find_command(std::string_view key) const {
    static constexpr std::array<std::pair<std::string_view, Command>, 20> kCommands = {{
        {"_SC", &ScriptEngine::send_command},
        {"_SR", &ScriptEngine::send_command},
        {"_TC", &ScriptEngine::test_for_loader},
        {"_WP", &ScriptEngine::wait_for_prompt},
        {"_PC", &ScriptEngine::set_loader_prompt},
        {"_QC", &ScriptEngine::query_unit},
        {"_DY", &ScriptEngine::delay},
        {"_ST", &ScriptEngine::restart_unit},
        {"_AG", &ScriptEngine::major_at_least},
        {"_AL", &ScriptEngine::major_less},
        {"_IG", &ScriptEngine::minor_at_least},
        {"_IL", &ScriptEngine::minor_less},
        {"_CE", &ScriptEngine::reply_equals},
        {"_CS", &ScriptEngine::reply_contains},
        {"_CN", &ScriptEngine::reply_lacks},
        {"_DM", &ScriptEngine::show_message},
        {"_DQ", &ScriptEngine::ask_question},
        {"_DO", &ScriptEngine::if_ok},
        {"_DC", &ScriptEngine::if_cancel},
        {"_FI", &ScriptEngine::finish},
    }};
    for (const auto& [command_key, command] : kCommands) {
        if (key == command_key) {
            return command;
        }
    }
    return nullptr;
}

ScriptEngine::Outcome ScriptEngine::perform(std::string_view key, std::string_view line) {
    if (is_upload_key(key)) {
        if (upload_ == nullptr) {
            operator_.message(upload_unavailable(key));
            return stop();
        }
        // A result of 0 from the upload stops the script; any other value lets it go on.
        return upload_->run_upload_command(key, line, state_) == 0 ? stop() : go_on();
    }
    const Command command = find_command(key);
    if (command == nullptr) {
        return go_on();  // unknown keys, lower-case ones included, are skipped silently
    }
    return (this->*command)(line);
}

// The order of the tests is the order of precedence: an unknown key met while cancel_flag_ is up
// is reported as cancelled, not as skipped.
LineOutcome ScriptEngine::outcome_of(std::string_view key, const Outcome& outcome) const {
    if (!outcome.go_on) {
        return LineOutcome::stopped;
    }
    if (stop_requested()) {
        return LineOutcome::interrupted;
    }
    if (cancel_flag_) {
        return LineOutcome::cancelled;
    }
    if (!is_upload_key(key) && find_command(key) == nullptr) {
        return LineOutcome::skipped;
    }
    return LineOutcome::done;
}

// A conditional line is executed in place of the line that carried its condition, in the
// same slot, and each level advances the store by one. A loop rather than recursion, so
// that no nesting depth, however long the line, can exhaust the stack.
int ScriptEngine::run_script() {
    std::size_t levels = 0;
    while (state_.script_line < state_.script_lines.size()) {
        std::string& slot = state_.script_lines[state_.script_line];
        if (slot.empty() || slot.front() != '_') {
            break;
        }
        // script_col holds the length of the line in the slot; characters beyond it are cut off
        // before the key is read.
        if (slot.size() > state_.script_col) {
            slot.resize(state_.script_col);
        }
        // The working copy: the slot may be overwritten by the conditional line.
        const std::string line = slot;
        const std::string_view key = std::string_view(line).substr(0, 3);

        if (observer_ != nullptr) {
            observer_->on_line_started(state_.line_number, line, levels);
        }
        loop_.pump();
        loop_.sleep_ms(1);
        loop_.pump();

        Outcome outcome = perform(key, line);
        if (observer_ != nullptr) {
            observer_->on_line_finished(outcome_of(key, outcome));
        }
        // A stop returns before the store is advanced, so script_line still points at the slot
        // that stopped.
        if (!outcome.go_on) {
            return 0;
        }
        ++levels;
        if (!outcome.then_line) {
            break;
        }
        // The length is taken before the move empties the line. The slot is indexed afresh because
        // the reference above would dangle if a command had resized the store.
        state_.script_col = outcome.then_line->size();
        state_.script_lines[state_.script_line] = std::move(*outcome.then_line);
    }
    // With script_line at 4, a condition that holds and its carried command make two levels and
    // lead to 6; a condition that fails leads to 5. If no command ran, the position stays where it
    // was.
    if (levels > 0) {
        state_.script_line += levels;
        state_.script_col = 0;
    }
    return 1;
}

int ScriptEngine::execute_line(std::string_view line) {
    state_.line_number = 0;
    if (state_.script_lines.size() <= state_.script_line) {
        state_.script_lines.resize(state_.script_line + 1);
    }
    state_.script_lines[state_.script_line] = std::string(line);
    state_.script_col = line.size();
    return run_script();
}

// Only raises the flag: run_script does not look at it, and still advances the store and returns
// 1.
ScriptEngine::Outcome ScriptEngine::finish(std::string_view) {
    state_.script_finished = true;
    return go_on();
}

}  // namespace quillon::script
