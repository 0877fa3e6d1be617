#include "cli/console_operator.h"

#include <string>

#include "cli/line_ends.h"

namespace quillon::cli {

namespace {

// A CR or LF inside a text starts a new line, indented so the log stays readable.
std::string indent_lines(const std::string& text) {
    return continued_lines(text, "  ");
}

}  // namespace

void ConsoleOperator::message(const std::string& text) {
    out_ << "message: " << indent_lines(text) << '\n' << std::flush;
}

bool ConsoleOperator::ask_ok_cancel(const std::string& title, const std::string& text) {
    return ask(title, text, "OK", "Cancel");
}

bool ConsoleOperator::ask_yes_no(const std::string& title, const std::string& text) {
    return ask(title, text, "Yes", "No");
}

std::optional<std::string> ConsoleOperator::choose_file(const std::string&, const std::string&) {
    return std::nullopt;  // the script to run is named on the command line
}

bool ConsoleOperator::ask(const std::string& title, const std::string& text, const char* yes,
                          const char* no) {
    out_ << "question: " << title << ": " << indent_lines(text) << '\n';
    bool answer = answer_ == CliOptions::Answer::ok;
    if (interactive_) {
        for (;;) {
            out_ << "  [" << yes << "/" << no << "] ? " << std::flush;
            std::string line;
            if (!std::getline(in_, line)) {
                answer = false;  // the terminal went away: the safe answer
                break;
            }
            const char first = line.empty() ? '\0' : static_cast<char>(line[0] | 0x20);
            if (first == (yes[0] | 0x20) || first == (no[0] | 0x20)) {
                answer = first == (yes[0] | 0x20);
                break;
            }
        }
    }
    out_ << "answer: " << (answer ? yes : no) << '\n' << std::flush;
    return answer;
}

}  // namespace quillon::cli
