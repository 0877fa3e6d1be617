/*
 * Takes script lines and unit versions apart without keeping any state. Texts are returned as
 * copies, so they outlive the line they were cut from, and an absent argument is kept distinct
 * from an empty one. Both number readers go through read_signed, which clamps to the range of int.
 */
#include "script_engine/script_text.h"

#include <climits>
#include <cstdint>

namespace quillon::script {

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips spaces only; a tab counts as text here, unlike in skip_white.
std::string_view skip_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// An optionally signed decimal integer at the start of `text`; `used` tells how many
// characters it took, 0 when there was no digit.
int read_signed(std::string_view text, std::size_t& used) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digits_start = at;
    std::int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Once the value is past INT_MAX further digits are consumed but not added, so the 64-bit
        // sum cannot overflow and `used` still covers the whole number. "99999999999" takes 11
        // characters and gives INT_MAX.
        if (value <= INT_MAX) {
            value = value * 10 + (text[at] - '0');
        }
        ++at;
    }
    // A sign without a digit counts as no number, so `used` goes back to 0.
    if (at == digits_start) {
        used = 0;
        return 0;
    }
    used = at;
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string_view skip_white(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_white(text[at])) {
        ++at;
    }
    return text.substr(at);
}

}  // namespace

// Looks for the first quote only and drops the line's last character as the closing one, so quotes
// in between are kept: "a "b" c" gives a "b" c.
std::optional<std::string> quoted_text(std::string_view line) {
    const std::size_t quote = line.find('"');
    if (quote == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = quote + 1;
    if (start >= line.size()) {
        return std::string{};
    }
    return std::string(line.substr(start, line.size() - 1 - start));
}

// The second quote closes the condition, so its text cannot contain one, while later quotes stay
// in the conditional line. _CS "OK" _FI gives the text OK and the line _FI, which may also be
// empty.
ParsedCondition condition_parts(std::string_view line) {
    ParsedCondition parsed;
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos) {
        return parsed;
    }
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
        parsed.form = ConditionForm::unclosed;
        return parsed;
    }
    parsed.form = ConditionForm::complete;
    parsed.parts.text = std::string(line.substr(open + 1, close - open - 1));
    parsed.parts.conditional_line = std::string(skip_blanks(line.substr(close + 1)));
    return parsed;
}

// Trailing blanks are kept, and a line with nothing but blanks after the key gives an empty
// string, not nullopt.
std::optional<std::string> word_argument(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(skip_blanks(line.substr(blank)));
}

// `sequence` must not be empty, since a match has to consume at least one character for the scan
// to advance. Replaced text is not scanned again.
std::string replace_escape(std::string_view text, std::string_view sequence, char by) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.substr(at, sequence.size()) == sequence) {
            result.push_back(by);
            at += sequence.size() - 1;
        } else {
            result.push_back(text[at]);
        }
    }
    return result;
}

// Gives 0 when there is no number, the same as for "0"; text after the digits is ignored.
int read_int(std::string_view text) {
    std::size_t used = 0;
    return read_signed(skip_blanks(text), used);
}

// The parts are separate integers, so "2.10" is major 2, minor 10. White space may precede either
// number but not the dot, and whatever follows the minor number is ignored.
std::optional<Version> read_version(std::string_view text) {
    std::string_view rest = skip_white(text);
    std::size_t used = 0;
    Version version;
    version.major = read_signed(rest, used);
    if (used == 0) {
        return std::nullopt;
    }
    rest = rest.substr(used);
    if (rest.empty() || rest.front() != '.') {
        return std::nullopt;
    }
    rest = skip_white(rest.substr(1));
    version.minor = read_signed(rest, used);
    if (used == 0) {
        return std::nullopt;
    }
    return version;
}

}  // namespace quillon::script
