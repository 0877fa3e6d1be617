#include "script_engine/upload_script_commands.h"

#include <climits>
#include <cstdio>
#include <string>

#include "link/exchange_state.h"
#include "script_engine/script_text.h"
#include "upload/data_file.h"
#include "upload/file_checksum.h"
#include "upload/file_date.h"
#include "upload/transfer_header.h"
#include "upload/transfer_messages.h"

namespace quillon::script {

namespace {

// The unit gets 130 ticks (about 7 s) to show its prompt before a load, then the usual wait.
constexpr int kBeforeLoadTicks = 130;
// The unit prepares its flash for the data after the header.
constexpr int kPrepareFirstMs = 2100;
constexpr int kPrepareThenMs = 500;

constexpr const char* kNoPromptBeforeUpload =
    "Error! Unable to receive prompt before upload.... Exiting script.";

// The load address and the version text end at the end of the line or at a line feed.
std::string up_to_line_feed(std::string text) {
    const std::size_t line_feed = text.find('\n');
    if (line_feed != std::string::npos) {
        text.erase(line_feed);
    }
    return text;
}

std::string too_long(const char* what, const std::string& text, std::size_t most) {
    return "Error! The " + std::string(what) + " " + text + " has " + std::to_string(text.size()) +
           " characters, more than the " + std::to_string(most) +
           " that fit. Cannot upload file. Exiting script.";
}

}  // namespace

UploadScriptCommands::UploadScriptCommands(platform::EventLoop& loop, platform::Operator& op,
                                           link::CommandExchange& exchange,
                                           upload::Transfer& transfer,
                                           upload::UploadParameters& parameters)
    : loop_(loop),
      operator_(op),
      exchange_(exchange),
      transfer_(transfer),
      parameters_(parameters) {}

int UploadScriptCommands::run_upload_command(Command command, std::string_view line,
                                             ScriptState& state) {
    switch (command) {
        case Command::name_file:
            return name_file(line, state);
        case Command::set_load_address:
            return set_load_address(line, state);
        case Command::set_version:
            return set_version(line, state);
        case Command::load:
            return load(line, state);
        case Command::set_load_command:
            return set_load_command(line);
        case Command::set_pause:
            return set_pause(line);
        case Command::set_terminal:
            return set_terminal(line);
        case Command::send:
        case Command::test_loader:
        case Command::restart:
        case Command::wait_prompt:
        case Command::set_prompt:
        case Command::query:
        case Command::delay:
        case Command::major_at_least:
        case Command::major_less:
        case Command::minor_at_least:
        case Command::minor_less:
        case Command::reply_equals:
        case Command::reply_contains:
        case Command::reply_lacks:
        case Command::show_message:
        case Command::ask_question:
        case Command::if_ok:
        case Command::if_cancel:
        case Command::finish:
            break;  // performed by the interpreter
    }
    return 1;
}

int UploadScriptCommands::refuse(std::string text) {
    parameters_.message_text = std::move(text);
    operator_.message(parameters_.message_text);
    return 0;
}

void UploadScriptCommands::note_failed_load(ScriptState& state, std::string_view line,
                                            std::string reason) {
    state.failed_loads.push_back({state.line_number, std::string(line), std::move(reason)});
}

// _LF: the path runs to the end of the line, blanks inside and at the end included.
int UploadScriptCommands::name_file(std::string_view line, ScriptState& state) {
    const auto path = word_argument(line);
    if (!path) {
        return 1;
    }
    // A shortened path would name another file; going on would load the one named before.
    if (path->size() > upload::UploadParameters::kFilePathMax) {
        return refuse(too_long("file path", *path, upload::UploadParameters::kFilePathMax));
    }
    parameters_.file_path = *path;
    if (upload::file_opens(parameters_.file_path)) {
        state.file_found = true;
    } else {
        parameters_.message_text =
            "Error! Unable to open file " + parameters_.file_path + ". Cannot upload file.";
        operator_.message(parameters_.message_text);
        note_failed_load(state, line, parameters_.message_text);
    }
    return 1;
}

// _LA: the address is the unit's business and goes out as written.
int UploadScriptCommands::set_load_address(std::string_view line, ScriptState& state) {
    if (!state.file_found) {
        return 1;
    }
    state.file_found = false;
    const auto argument = word_argument(line);
    if (!argument) {
        return 1;
    }
    const std::string address = up_to_line_feed(*argument);
    if (address.size() > upload::UploadParameters::kLoadAddressMax) {
        return refuse(too_long("load address", address, upload::UploadParameters::kLoadAddressMax));
    }
    parameters_.load_address = address;
    if (upload::get_file_checksum(parameters_, operator_) == 1) {
        state.checksum_done = true;
    } else {
        note_failed_load(state, line, parameters_.message_text);
    }
    return 1;
}

// _LV: the version in upper case, or with DATE (in any case) the file's date text.
int UploadScriptCommands::set_version(std::string_view line, ScriptState& state) {
    if (!state.checksum_done) {
        return 1;
    }
    state.checksum_done = false;
    const auto argument = word_argument(line);
    if (!argument) {
        return 1;
    }
    std::string version = up_to_line_feed(*argument);
    for (char& c : version) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (version.size() > upload::UploadParameters::kVersionTextMax) {
        return refuse(too_long("version text", version, upload::UploadParameters::kVersionTextMax));
    }
    parameters_.version_text = version;
    if (parameters_.version_text == "DATE") {
        // When the date cannot be read the text stays DATE and the load goes on, but the unit
        // gets no date: the file that was summed has gone or changed its kind meanwhile.
        if (upload::get_date(parameters_, operator_) != 1) {
            note_failed_load(state, line, parameters_.message_text);
        }
    }
    state.header_ready = true;
    return 1;
}

// _LD: with a complete sequence the header, 2.6 s for the unit to prepare, the upload and the
// prompt after it; without one the bytes of the file last named, raw.
int UploadScriptCommands::load(std::string_view line, ScriptState& state) {
    // A script started while "Send File" sends must not take the silence for a load.
    if (transfer_.busy()) {
        operator_.message(std::string(upload::kTransferBusy) + " Exiting script.");
        return 0;
    }
    loop_.pump();
    if (!state.header_ready) {
        if (!transfer_.send_file()) {
            note_failed_load(state, line,
                             "the raw send of " + parameters_.file_path + " did not go out whole");
        }
        if (observer_ != nullptr) {
            UploadRecord raw;
            raw.file_path = parameters_.file_path;
            raw.with_header = false;
            observer_->on_upload(raw);
        }
        loop_.pump();
        return 1;
    }
    const link::ExchangeState& exchange = exchange_.state();
    // Whatever wait an earlier load left in force, this load sets its own.
    exchange_.set_prompt_wait_ticks(link::ExchangeState::kUsualPromptWaitTicks);
    bool prompt = exchange_.await_prompt(link::PromptWait{"\r", kBeforeLoadTicks});
    if (!prompt) {
        exchange_.set_prompt_char(exchange.PromptChar2);
        prompt = exchange_.await_prompt(link::PromptWait{"\r", kBeforeLoadTicks});
    }
    if (!prompt) {
        operator_.message(kNoPromptBeforeUpload);
        return 0;
    }
    loop_.pump();

    // A header too long for the stored command is refused whole, with its own message.
    if (!exchange_.set_command_text(upload::upload_header(exchange.load_command, parameters_))) {
        return 0;
    }
    loop_.pump();
    // The load runs from its header to the end of the prompt wait after its data: an Ethernet
    // link made again anywhere in it, also in these pauses, fails it, and the data never go
    // to the new link, whose unit never saw the header.
    const link::CommandExchange::LoadScope load_in_progress(exchange_);
    exchange_.resend_cmd();
    exchange_.pause(kPrepareFirstMs);
    loop_.pump();
    exchange_.pause(kPrepareThenMs);
    loop_.pump();

    // The window's Upload button, pressed after a script, waits for the prompt too.
    parameters_.prompt_after_upload = true;
    const upload::FileLoad requested = parameters_.file_load();
    const upload::UploadResult outcome = transfer_.upload(requested);
    if (outcome.prompt_returned.has_value() && !*outcome.prompt_returned) {
        note_failed_load(
            state, line,
            "the unit did not show its prompt after the upload of " + requested.file_path);
    } else if (!outcome.completed) {
        note_failed_load(state, line, "the upload of " + requested.file_path + " did not complete");
    }
    if (observer_ != nullptr) {
        observer_->on_upload({.file_path = requested.file_path,
                              .with_header = true,
                              .file_size = requested.file_size,
                              .file_checksum = requested.file_checksum,
                              .load_address = requested.load_address,
                              .version_text = requested.version_text,
                              .completed = outcome.completed,
                              .prompt_returned = outcome.prompt_returned});
    }
    // Whatever came of it: the next load needs a sequence of its own.
    state.header_ready = false;
    loop_.pump();
    return 1;
}

// _LC: the header's first word, for every later load until changed again.
int UploadScriptCommands::set_load_command(std::string_view line) {
    if (const auto text = quoted_text(line)) {
        exchange_.set_load_command(*text);
    }
    return 1;
}

// _LP: the pause after a load, in seconds; 0 keeps the pause as it was.
int UploadScriptCommands::set_pause(std::string_view line) {
    const auto argument = word_argument(line);
    if (!argument) {
        return 1;
    }
    const int seconds = read_int(*argument);
    if (seconds < 0) {
        // A pause cannot be negative: the script asks for none.
        parameters_.upload_pause_ms = 0;
    } else if (seconds > 0) {
        parameters_.upload_pause_ms = seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
    }
    return 1;
}

// _LT: any character keeps the terminal usable during loads, the digit 0 included; only a
// line that ends after its blanks makes loads close it to typing.
int UploadScriptCommands::set_terminal(std::string_view line) {
    const auto argument = word_argument(line);
    if (!argument) {
        return 1;
    }
    parameters_.upload_terminal_on = argument->empty() ? char{0} : argument->front();
    return 1;
}

}  // namespace quillon::script
