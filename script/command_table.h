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

struct CommandInfo {
    std::string_view key;
    ArgumentForm form;
};

// Every key a script may use.
inline constexpr std::array<CommandInfo, 27> kCommandTable = {{
    {"_SC", ArgumentForm::quoted_text},
    {"_SR", ArgumentForm::quoted_text},
    {"_TC", ArgumentForm::quoted_text},
    {"_ST", ArgumentForm::quoted_text},
    {"_WP", ArgumentForm::none},
    {"_PC", ArgumentForm::quoted_text},
    {"_QC", ArgumentForm::quoted_text},
    {"_DY", ArgumentForm::word},
    {"_AG", ArgumentForm::condition},
    {"_AL", ArgumentForm::condition},
    {"_IG", ArgumentForm::condition},
    {"_IL", ArgumentForm::condition},
    {"_CE", ArgumentForm::condition},
    {"_CS", ArgumentForm::condition},
    {"_CN", ArgumentForm::condition},
    {"_DM", ArgumentForm::quoted_text},
    {"_DQ", ArgumentForm::quoted_text},
    {"_DO", ArgumentForm::conditional_word},
    {"_DC", ArgumentForm::conditional_word},
    {"_FI", ArgumentForm::none},
    {"_LF", ArgumentForm::word},
    {"_LA", ArgumentForm::word},
    {"_LV", ArgumentForm::word},
    {"_LD", ArgumentForm::none},
    {"_LC", ArgumentForm::quoted_text},
    {"_LP", ArgumentForm::word},
    {"_LT", ArgumentForm::word},
}};

inline const CommandInfo* find_command_info(std::string_view key) {
    for (const CommandInfo& info : kCommandTable) {
        if (info.key == key) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace quillon::script
