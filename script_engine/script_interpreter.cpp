/*
 * Executes the command line held in the current slot, together with the conditional lines it leads
 * to. run_script takes the line, perform looks its key up and passes load commands to the upload
 * collaborator and other known commands to perform_command, whose handlers answer with an Outcome.
 * An Outcome that says stop makes run_script answer 0, which the reader turns into a stopped run;
 * one that carries a then_line sends the loop round again. The slot must be filled, and script_col
 * set to the line's length, before run_script is called.
 */
#include "script_engine/script_engine.h"
#include "script_engine/script_messages.h"

namespace quillon::script {

ScriptEngine::Outcome ScriptEngine::perform(std::string_view key, std::string_view line) {
    const CommandInfo* info = find_command_info(key);
    if (info == nullptr) {
        return go_on();  // unknown keys, lower-case ones included, are skipped silently
    }
    if (is_load_command(info->command)) {
        if (upload_ == nullptr) {
            operator_.message(upload_unavailable(key));
            return stop();
        }
        // Only an answer of 0 stops the script; after any other value the next line is read.
        return upload_->run_upload_command(info->command, line, state_) == 0 ? stop() : go_on();
    }
    return perform_command(info->command, line);
}

ScriptEngine::Outcome ScriptEngine::perform_command(Command command, std::string_view line) {
    switch (command) {
        case Command::send:
            return send_command(line);
        case Command::test_loader:
            return test_for_loader(line);
        case Command::restart:
            return restart_unit(line);
        case Command::wait_prompt:
            return wait_for_prompt(line);
        case Command::set_prompt:
            return set_loader_prompt(line);
        case Command::query:
            return query_unit(line);
        case Command::delay:
            return delay(line);
        case Command::major_at_least:
            return major_at_least(line);
        case Command::major_less:
            return major_less(line);
        case Command::minor_at_least:
            return minor_at_least(line);
        case Command::minor_less:
            return minor_less(line);
        case Command::reply_equals:
            return reply_equals(line);
        case Command::reply_contains:
            return reply_contains(line);
        case Command::reply_lacks:
            return reply_lacks(line);
        case Command::show_message:
            return show_message(line);
        case Command::ask_question:
            return ask_question(line);
        case Command::if_ok:
            return if_ok(line);
        case Command::if_cancel:
            return if_cancel(line);
        case Command::finish:
            return finish(line);
        case Command::name_file:
        case Command::set_load_address:
        case Command::set_version:
        case Command::load:
        case Command::set_load_command:
        case Command::set_pause:
        case Command::set_terminal:
            break;  // performed by the file upload
    }
    return go_on();
}

// The order of the tests decides what is reported. A command's own stop comes first, and a stop
// request comes before cancel_flag because must_end raises that flag for such a request too.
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
    if (find_command_info(key) == nullptr) {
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
        // script_col, not the slot's size, tells how long the line is: with script_col 4, a slot
        // of 10 characters is cut to its first 4.
        if (slot.size() > state_.script_col) {
            slot.resize(state_.script_col);
        }
        // The working copy: the slot may be overwritten by the conditional line.
        const std::string line = slot;
        // The key is a view into the working copy, so it stays valid when the slot is replaced. A
        // line shorter than three characters just gives a shorter key.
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
        if (!outcome.go_on) {
            return 0;
        }
        ++levels;
        if (!outcome.then_line) {
            break;
        }
        // The length must be taken before the move, and without it the next pass would cut the new
        // line at the old one's length.
        state_.script_col = outcome.then_line->size();
        state_.script_lines[state_.script_line] = std::move(*outcome.then_line);
    }
    if (levels > 0) {
        // A condition inside a condition with a command at its end makes three levels, so slot 4
        // is followed by slot 7. On a stop this is not reached and the position stays put.
        state_.script_line += levels;
        state_.script_col = 0;
    }
    return 1;
}

// A line that does not start with '_' is stored but not executed: the answer is 1 and script_line
// does not move.
int ScriptEngine::execute_line(std::string_view line) {
    state_.line_number = 0;
    if (state_.script_lines.size() <= state_.script_line) {
        state_.script_lines.resize(state_.script_line + 1);
    }
    state_.script_lines[state_.script_line] = std::string(line);
    state_.script_col = line.size();
    return run_script();
}

// Only sets a flag, which run_file tests after the line is done. The script therefore ends as one
// read to its end, not as a stopped one.
ScriptEngine::Outcome ScriptEngine::finish(std::string_view) {
    state_.script_finished = true;
    return go_on();
}

}  // namespace quillon::script
