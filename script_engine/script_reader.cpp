#include <filesystem>
#include <system_error>

#include "script_engine/script_engine.h"
#include "script_engine/script_messages.h"
#include "upload/transfer_messages.h"

namespace quillon::script {

ScriptEngine::ScriptEngine(platform::EventLoop& loop, platform::Operator& op,
                           link::CommandExchange& exchange, link::EngineEvents& events,
                           link::CancelFlag& cancel_flag)
    : loop_(loop), operator_(op), exchange_(exchange), events_(events), cancel_flag_(cancel_flag) {
    exchange_.set_stop_request([this] { return stop_requested(); });
}

ScriptEngine::~ScriptEngine() {
    exchange_.set_stop_request({});
}

std::string ScriptEngine::current_dir() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::current_path(error);
    return error ? std::string{} : path.string();
}

void ScriptEngine::clear_script() {
    state_.script_line = 0;
    state_.script_col = 0;
    state_.script_lines.clear();
}

void ScriptEngine::choose_and_run_script() {
    const auto chosen = operator_.choose_file(
        upload::kScriptFileFilter, script_folder_.empty() ? current_dir() : script_folder_);
    if (!chosen) {
        return;
    }
    // A keep-alive "\r\n" slipped between a command and its reply would spoil the reply.
    if (keep_alive_ != nullptr) {
        keep_alive_->set_keep_alive(false);
    }
    events_.busy(true);
    clear_script();
    cancel_flag_.clear();
    stop_requested_.store(false);
    run_file(*chosen);
    events_.terminal_focus_wanted();
    events_.busy(false);
    if (keep_alive_ != nullptr) {
        keep_alive_->set_keep_alive(true);
    }
}

bool ScriptEngine::must_end() {
    if (stop_requested()) {
        cancel_flag_.raise(link::CancelReason::stop_requested);
    }
    return cancel_flag_.raised();
}

void ScriptEngine::store_char(char c) {
    if (state_.script_lines.size() <= state_.script_line) {
        state_.script_lines.resize(state_.script_line + 1);
    }
    std::string& slot = state_.script_lines[state_.script_line];
    if (slot.size() <= state_.script_col) {
        slot.resize(state_.script_col + 1);
    }
    slot[state_.script_col] = c;
    ++state_.script_col;
}

int ScriptEngine::end_reading(std::FILE* file, RunOutcome outcome, const std::string& message) {
    if (file != nullptr) {
        std::fclose(file);
    }
    if (!message.empty()) {
        operator_.message(message);
    }
    events_.status(kStatusBlank);
    events_.runs_enabled(true);
    // A stop the front end asked for shows as such, whatever line it cut short.
    outcome_ =
        outcome == RunOutcome::stopped && stop_requested() ? RunOutcome::interrupted : outcome;
    return 0;
}

// Executes the command line just read. Sets `reading_ended` (and answers run_file's result)
// when the script must not go on.
int ScriptEngine::finish_line(std::FILE* file, LinksAtStart links, bool& reading_ended) {
    reading_ended = true;
    if (run_script() == 0) {
        return end_reading(file, RunOutcome::stopped, {});
    }
    if (links.ethernet && !exchange_.ethernet_up()) {
        return end_reading(file, RunOutcome::stopped, kLinkLost);
    }
    // A serial device that went away (an adapter pulled out) during a line that waits for
    // nothing: the rest of the script would reach no unit, and the run must not pass for done.
    // A wait that saw it go has said so already and raised cancel_flag; the next line ends.
    if (links.serial && !exchange_.serial_open() && !exchange_.ethernet_up() && !cancel_flag_) {
        return end_reading(file, RunOutcome::stopped, link::kSerialPortLost);
    }
    loop_.pump();
    reading_ended = false;
    return 1;
}

int ScriptEngine::run_file(const std::string& path) {
    events_.runs_enabled(false);
    state_.script_finished = false;
    state_.failed_loads.clear();
    events_.status(kStatusReading);
    loop_.pump();

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return end_reading(nullptr, RunOutcome::could_not_open,
                           "Error opening file " + path + " for read.");
    }
    const LinksAtStart links{exchange_.ethernet_up(), exchange_.serial_open()};
    // From here every wait of the exchange, the transfer and the commands obeys the run's
    // rules: a stop, the serial device the run began on gone.
    const link::CommandExchange::RunScope run(exchange_);
    state_.line_number = 1;

    bool line_start = true;
    bool command_open = false;
    bool at_end_of_file = false;
    while (!must_end()) {
        int c = std::getc(file);
        if (c == EOF) {
            at_end_of_file = true;
            break;
        }
        if (c == '\r') {
            // CR LF ends a line as LF does; a CR elsewhere is an ordinary character.
            const int next = std::getc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        if (c == '\n') {
            line_start = true;
            if (command_open) {
                command_open = false;
                bool reading_ended = false;
                const int result = finish_line(file, links, reading_ended);
                if (reading_ended) {
                    return result;
                }
                if (state_.script_finished) {
                    break;
                }
            }
            ++state_.line_number;
            continue;
        }
        if (line_start) {
            if (c == '_') {
                command_open = true;
                line_start = false;
            } else if (c == ';') {
                line_start = false;
            }
        }
        if (command_open) {
            store_char(static_cast<char>(c));
        }
    }
    if (at_end_of_file && std::ferror(file) != 0) {
        // A file that could not be read to its end (a folder, a failing disk) must not be
        // reported as a script that ran to its end.
        return end_reading(file, RunOutcome::could_not_open,
                           "Error reading file " + path + ". Exiting script");
    }
    if (at_end_of_file && command_open) {
        bool reading_ended = false;
        const int result = finish_line(file, links, reading_ended);
        if (reading_ended) {
            return result;
        }
    }

    std::fclose(file);
    events_.status(kStatusBlank);
    events_.status(cancel_flag_ ? kStatusTerminated : kStatusSuccess);
    events_.runs_enabled(true);
    if (cancel_flag_) {
        outcome_ = stop_requested() ? RunOutcome::interrupted : RunOutcome::terminated;
    } else {
        outcome_ = state_.failed_loads.empty() ? RunOutcome::success : RunOutcome::load_failed;
    }
    return 1;
}

}  // namespace quillon::script
