/*
 * Goes through a script's text without running it and collects findings, each a line number with a
 * reason, about lines that would do nothing, lose text or stop the script. check_script_text cuts
 * out the command lines and feeds them in order to one Checker, which remembers whether a question
 * came and how far a load sequence has got. check_line looks up the key and chooses the check by
 * the command's argument form. A line carried by a condition goes through check_line again under
 * the same number, so its findings point to the line in the file.
 */
#include "script_engine/script_checker.h"

#include <cctype>
#include <optional>

#include "link/exchange_state.h"
#include "script_engine/command_table.h"
#include "script_engine/script_text.h"
#include "upload/data_file.h"

namespace quillon::script {

namespace {

// What the file format has always allowed for one command line.
constexpr std::size_t kFormatLineLength = 209;

// A line shorter than three characters gives a shorter key, which matches no table entry and is
// reported as unknown.
std::string key_of(std::string_view line) {
    return std::string(line.substr(0, 3));
}

// A known key that differs from `key` only in case, or in one character.
std::optional<std::string_view> nearest_key(std::string_view key) {
    // Case is tried against the whole table first: "_Dc" gives _DC here, whereas the search by
    // single differences alone would stop at _DY, which comes earlier in the table.
    for (const CommandInfo& info : kCommandTable) {
        if (info.key.size() != key.size()) {
            continue;
        }
        bool same_but_case = true;
        for (std::size_t i = 0; i < key.size(); ++i) {
            const auto a = static_cast<unsigned char>(key[i]);
            const auto b = static_cast<unsigned char>(info.key[i]);
            same_but_case = same_but_case && std::toupper(a) == b;
        }
        if (same_but_case) {
            return info.key;
        }
    }
    // The first entry in table order wins, so "_SX" suggests _SC although _SR is just as near.
    for (const CommandInfo& info : kCommandTable) {
        if (info.key.size() != key.size()) {
            continue;
        }
        int differences = 0;
        for (std::size_t i = 0; i < key.size(); ++i) {
            differences += key[i] != info.key[i] ? 1 : 0;
        }
        if (differences == 1) {
            return info.key;
        }
    }
    return std::nullopt;
}

// Follows one script through its lines, keeping what decides whether later lines can work.
class Checker {
  public:
    explicit Checker(const std::filesystem::path& base_dir) : base_dir_(base_dir) {}

    // conditional is true for a line carried by another one; it turns off the length check and
    // makes load steps uncertain.
    void check_line(int number, std::string_view line, bool conditional);
    std::vector<Finding> findings;

  private:
    void note(int number, std::string reason) { findings.push_back({number, std::move(reason)}); }
    void check_quoted(int number, const CommandInfo& info, std::string_view line);
    // A text longer than the tool sends in one command stops the script when it comes.
    void check_sent_length(int number, const CommandInfo& info, std::string_view line);
    void check_condition(int number, const CommandInfo& info, std::string_view line);
    void check_word(int number, const CommandInfo& info, std::string_view line, bool conditional);
    void check_load_step(int number, const CommandInfo& info, const std::string& word,
                         bool conditional);
    void check_conditional_line(int number, const CommandInfo& info, const std::string& then_line);

    std::filesystem::path base_dir_;
    bool query_asked_ = false;
    // The load sequence as far as the checker can follow it: a step inside a condition makes
    // the rest of that load uncertain, and nothing is said about it.
    bool certain_ = true;
    // These three flags pass one token along: _LF raises file_found_, _LA trades it for
    // checksum_done_, _LV trades that for header_ready_, and _LD uses it up.
    bool file_found_ = false;
    bool checksum_done_ = false;
    bool header_ready_ = false;
    std::string file_path_;
};

void Checker::check_line(int number, std::string_view line, bool conditional) {
    // A carried line is not measured again, being part of a line already measured. The message
    // spells out 209, so it has to change together with kFormatLineLength.
    if (!conditional && line.size() > kFormatLineLength) {
        note(number, "the line is " + std::to_string(line.size()) +
                         " characters long; a script line may have at most 209, and other tools "
                         "reading this script would cut it");
    }
    const std::string key = key_of(line);
    const CommandInfo* found = find_command_info(key);
    if (found == nullptr) {
        std::string reason = "'" + key + "' names no command: the line is skipped";
        if (const auto near = nearest_key(key)) {
            reason += " (did you mean " + std::string(*near) + "?)";
        }
        note(number, reason);
        return;
    }
    const CommandInfo& info = *found;
    switch (info.form) {
        case ArgumentForm::quoted_text:
            check_quoted(number, info, line);
            break;
        case ArgumentForm::condition:
            check_condition(number, info, line);
            break;
        case ArgumentForm::word:
        case ArgumentForm::conditional_word:
            check_word(number, info, line, conditional);
            break;
        case ArgumentForm::none:
            // Of the commands without an argument, only _LD depends on earlier lines; _WP and _FI
            // have nothing to check.
            if (info.command == Command::load) {
                check_load_step(number, info, {}, conditional);
            }
            break;
    }
}

void Checker::check_quoted(int number, const CommandInfo& info, std::string_view line) {
    const auto quote = line.find('"');
    if (quote == std::string_view::npos) {
        note(number,
             std::string(info.key) + " needs its text in double quotes: the line does nothing");
        return;
    }
    // This case has to come first: the line's last character is the opening quote itself, which
    // the next test would take for a closing one.
    if (quote + 1 == line.size()) {
        note(number, std::string(info.key) +
                         " has an opening double quote and nothing after it: "
                         "its text is empty");
    } else if (line.back() != '"' && info.command != Command::set_prompt) {
        // For _SC "ver" with one blank after it, the quotes are at 4 and 8 and the size is 10, so
        // the text is the four characters from 5 on: ver and the closing quote. If the only quote
        // is the opening one, last_quote equals quote and the other message applies.
        const std::size_t last_quote = line.find_last_of('"');
        const bool blanks_after_quote =
            last_quote > quote &&
            line.find_first_not_of(" \t", last_quote + 1) == std::string_view::npos;
        if (blanks_after_quote) {
            // The text runs to the end of the line less one character, so the closing quote
            // is not where the text ends: the blank after it is.
            note(number, std::string(info.key) +
                             " has blanks after its closing double quote: only the line's last "
                             "character is dropped, so the quote becomes part of the text '" +
                             std::string(line.substr(quote + 1, line.size() - quote - 2)) + "'");
        } else {
            note(number, std::string(info.key) +
                             " text has no closing double quote: its last character '" +
                             std::string(1, line.back()) + "' is dropped");
        }
    }
    check_sent_length(number, info, line);
    // A question inside a condition counts as asked too, though it may not come up in a run; a
    // later _DO or _DC then gets no finding. A _DQ without a quote has already returned and does
    // not count.
    if (info.command == Command::ask_question) {
        query_asked_ = true;
    }
}

// Builds the text as it would be sent and measures that, not the text as written, because each ^M
// shrinks to one character while some commands add a CR.
void Checker::check_sent_length(int number, const CommandInfo& info, std::string_view line) {
    const std::optional<std::string> text = quoted_text(line);
    if (!text) {
        return;
    }
    std::string sent;
    std::string what;
    if (info.command == Command::send || info.command == Command::restart) {
        // For a^Mb this gives a, CR, b and the added CR: four characters.
        sent = replace_escape(*text, "^M", '\r') + '\r';
        what = " with its ^M escapes and the CR it adds";
    } else if (info.command == Command::test_loader) {
        sent = replace_escape(*text, "^M", '\r');
        what = " with its ^M escapes";
    } else if (info.command == Command::query) {
        sent = replace_escape(*text, "^M", ' ');
        what = " with its ^M escapes";
    } else {
        return;
    }
    // The limit is taken from the link's own constant so that the two cannot drift apart; a text
    // of exactly that size still passes.
    constexpr std::size_t kMost = link::ExchangeState::kCommandTextMax;
    if (sent.size() > kMost) {
        note(number, std::string(info.key) + " sends " + std::to_string(sent.size()) +
                         " characters" + what + ", more than the " + std::to_string(kMost) +
                         " the tool sends in one command: nothing is sent and the script "
                         "stops there");
    }
}

void Checker::check_condition(int number, const CommandInfo& info, std::string_view line) {
    // Uses the parser the condition commands use, so both agree on what counts as closed. Whether
    // the condition itself makes sense is not looked at.
    const ParsedCondition parsed = condition_parts(line);
    switch (parsed.form) {
        case ConditionForm::no_quote:
            note(number, std::string(info.key) +
                             " needs its condition in double quotes: the line "
                             "does nothing");
            return;
        case ConditionForm::unclosed:
            note(number, std::string(info.key) +
                             " condition has no closing double quote: the line "
                             "does nothing");
            return;
        case ConditionForm::complete:
            check_conditional_line(number, info, parsed.parts.conditional_line);
            return;
    }
}

void Checker::check_conditional_line(int number, const CommandInfo& info,
                                     const std::string& then_line) {
    if (then_line.empty()) {
        note(number, "nothing follows the " + std::string(info.key) +
                         " condition: when it holds, an error is shown and nothing runs");
        return;
    }
    // run_script leaves its loop at a slot that does not begin with an underscore, so such a line
    // would be dropped without a message.
    if (then_line.front() != '_') {
        note(number, "the line after the " + std::string(info.key) +
                         " condition does not begin with _: nothing runs when it holds");
        return;
    }
    check_line(number, then_line, true);
}

void Checker::check_word(int number, const CommandInfo& info, std::string_view line,
                         bool conditional) {
    const std::optional<std::string> word = word_argument(line);
    if (!word) {
        note(number,
             std::string(info.key) + " needs a blank before its argument: the line does nothing");
        return;
    }
    if (info.command == Command::if_ok || info.command == Command::if_cancel) {
        // The carried line is still checked after this finding, so its own mistakes show up in the
        // same pass.
        if (!query_asked_) {
            note(number, std::string(info.key) +
                             " comes before any _DQ: there is no answer to test, "
                             "so its line does not run");
        }
        check_conditional_line(number, info, *word);
        return;
    }
    if (info.command == Command::delay || info.command == Command::set_pause) {
        // Only the start has to look like a number: "5", "-5" and "12ab" pass, while "-", "x5" and
        // an empty word do not. The casts matter because isdigit is undefined for negative char
        // values.
        const bool number_given =
            !word->empty() && (std::isdigit(static_cast<unsigned char>((*word)[0])) != 0 ||
                               (word->size() > 1 && ((*word)[0] == '-' || (*word)[0] == '+') &&
                                std::isdigit(static_cast<unsigned char>((*word)[1])) != 0));
        if (!number_given) {
            note(number, std::string(info.key) + " needs a number, not '" + *word +
                             "': it is read as 0" +
                             (info.command == Command::delay ? ", so there is no wait"
                                                             : ", so nothing changes"));
        } else if (read_int(*word) < 0) {
            note(number, std::string(info.key) + " with a negative number: taken as no " +
                             (info.command == Command::delay ? "wait" : "pause"));
        }
        return;
    }
    check_load_step(number, info, *word, conditional);
}

void Checker::check_load_step(int number, const CommandInfo& info, const std::string& word,
                              bool conditional) {
    // Of the commands that get here, this turns away only _LT, which has no part in the sequence.
    if (info.command != Command::name_file && info.command != Command::set_load_address &&
        info.command != Command::set_version && info.command != Command::load) {
        return;
    }
    if (conditional) {
        // Whether a carried step runs is known only in a run, so the findings about order stay
        // silent until the next _LF outside a condition. The step flags are left as they are.
        certain_ = false;
        return;
    }
    if (info.command == Command::name_file) {
        certain_ = true;
        file_path_ = word;
        // The joined path serves only the test below; file_path_ keeps the spelling used in the
        // script for the message at _LD.
        std::filesystem::path path(word);
        if (path.is_relative()) {
            path = base_dir_ / path;
        }
        if (upload::file_opens(path.string())) {
            file_found_ = true;
        } else {
            note(number, "_LF names " + word +
                             ", which cannot be opened: the load it starts "
                             "will not happen");
        }
        return;
    }
    if (info.command == Command::set_load_address) {
        if (!file_found_ && certain_) {
            note(number,
                 "_LA without an accepted _LF before it: it does nothing, and the "
                 "load goes no further");
        }
        // Taking over the earlier flag's value also undoes progress: after _LF, _LA, _LA the
        // second _LA finds file_found_ down and clears checksum_done_, so a following _LV is
        // reported as well.
        checksum_done_ = file_found_;
        file_found_ = false;
        return;
    }
    if (info.command == Command::set_version) {
        if (!checksum_done_ && certain_) {
            note(number,
                 "_LV without an accepted _LA before it: it does nothing, and the "
                 "load goes no further");
        }
        header_ready_ = checksum_done_;
        checksum_done_ = false;
        return;
    }
    // Only _LD is left at this point.
    if (!header_ready_ && certain_) {
        note(number, "_LD without a complete _LF, _LA, _LV sequence before it sends " +
                         (file_path_.empty() ? std::string("the last file named") : file_path_) +
                         " raw: no header, and no wait for the unit's prompt");
    }
    // One header serves one load: a second _LD straight after the first is reported as a raw send.
    header_ready_ = false;
}

}  // namespace

std::vector<Finding> check_script_text(std::string_view text,
                                       const std::filesystem::path& base_dir) {
    Checker checker(base_dir);
    int number = 0;
    std::size_t start = 0;
    // A line feed at the very end starts no further line: "a\nb\n" counts as two lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        // A CR is dropped only as half of a CR LF pair; at the end of a last line without a line
        // feed it stays and counts as a character.
        if (!line.empty() && line.back() == '\r' && !last) {
            line.remove_suffix(1);
        }
        // Blank lines and comments are counted too, so the numbers match those of the file.
        ++number;
        // Whichever comes first decides: a semicolon makes the rest a comment, while an underscore
        // starts the command and whatever stands before it is ignored.
        const auto first = line.find_first_of("_;");
        if (first != std::string_view::npos && line[first] == '_') {
            checker.check_line(number, line.substr(first), false);
        }
        // Without this exit, end + 1 would wrap from npos to 0 and the scan would begin again at
        // the top.
        if (last) {
            break;
        }
        start = end + 1;
    }
    return checker.findings;
}

}  // namespace quillon::script
