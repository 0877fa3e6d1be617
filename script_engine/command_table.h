#pragma once

#include <array>
#include <string_view>

namespace quillon::script {

// Where a command finds its argument on the line.
enum class ArgumentForm {
    quoted_text,       // after the first double quote, less the line's last character
    condition,         // a quoted condition text, then the conditional line
    word,              // from the first blank on, leading blanks skipped
    conditional_word,  // as word, and the word is the line to run when the answer fits
    none,
};

// Every command a script may use. The interpreter, the load commands and the checker each
// switch over it, so that a command added here without its handling there fails to build.
enum class Command {
    send,         // _SC, _SR
    test_loader,  // _TC
    restart,      // _ST
    wait_prompt,  // _WP
    set_prompt,   // _PC
    query,        // _QC
    delay,        // _DY
    major_at_least,
    major_less,
    minor_at_least,
    minor_less,
    reply_equals,
    reply_contains,
    reply_lacks,
    show_message,  // _DM
    ask_question,  // _DQ
    if_ok,         // _DO
    if_cancel,     // _DC
    finish,        // _FI
    // Performed by the file upload.
    name_file,         // _LF
    set_load_address,  // _LA
    set_version,       // _LV
    load,              // _LD
    set_load_command,  // _LC
    set_pause,         // _LP
    set_terminal,      // _LT
};

struct CommandInfo {
    std::string_view key;
    ArgumentForm form;
    Command command;
};

// The one table of command keys: a key found here is a command, any other is skipped.
inline constexpr std::array<CommandInfo, 27> kCommandTable = {{
    {"_SC", ArgumentForm::quoted_text, Command::send},
    {"_SR", ArgumentForm::quoted_text, Command::send},
    {"_TC", ArgumentForm::quoted_text, Command::test_loader},
    {"_ST", ArgumentForm::quoted_text, Command::restart},
    {"_WP", ArgumentForm::none, Command::wait_prompt},
    {"_PC", ArgumentForm::quoted_text, Command::set_prompt},
    {"_QC", ArgumentForm::quoted_text, Command::query},
    {"_DY", ArgumentForm::word, Command::delay},
    {"_AG", ArgumentForm::condition, Command::major_at_least},
    {"_AL", ArgumentForm::condition, Command::major_less},
    {"_IG", ArgumentForm::condition, Command::minor_at_least},
    {"_IL", ArgumentForm::condition, Command::minor_less},
    {"_CE", ArgumentForm::condition, Command::reply_equals},
    {"_CS", ArgumentForm::condition, Command::reply_contains},
    {"_CN", ArgumentForm::condition, Command::reply_lacks},
    {"_DM", ArgumentForm::quoted_text, Command::show_message},
    {"_DQ", ArgumentForm::quoted_text, Command::ask_question},
    {"_DO", ArgumentForm::conditional_word, Command::if_ok},
    {"_DC", ArgumentForm::conditional_word, Command::if_cancel},
    {"_FI", ArgumentForm::none, Command::finish},
    {"_LF", ArgumentForm::word, Command::name_file},
    {"_LA", ArgumentForm::word, Command::set_load_address},
    {"_LV", ArgumentForm::word, Command::set_version},
    {"_LD", ArgumentForm::none, Command::load},
    {"_LC", ArgumentForm::quoted_text, Command::set_load_command},
    {"_LP", ArgumentForm::word, Command::set_pause},
    {"_LT", ArgumentForm::word, Command::set_terminal},
}};

inline constexpr const CommandInfo* find_command_info(std::string_view key) {
    for (const CommandInfo& info : kCommandTable) {
        if (info.key == key) {
            return &info;
        }
    }
    return nullptr;
}

// The load commands are performed by the file upload, which a build may lack.
inline constexpr bool is_load_command(Command command) {
    return command >= Command::name_file;
}

}  // namespace quillon::script
