#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the argument of a command line is found, and how its escapes and numbers are read.
namespace quillon::script {

// From the character after the line's first double quote to the end of the line, less the
// line's last character (the closing quote of a well-formed line). Nothing when the line has
// no double quote; an empty text when the line ends at its first double quote.
std::optional<std::string> quoted_text(std::string_view line);

struct ConditionParts {
    // Between the first and the second double quote.
    std::string text;
    // What follows the closing quote, leading blanks skipped.
    std::string conditional_line;
};
enum class ConditionForm { no_quote, unclosed, complete };
struct ParsedCondition {
    ConditionForm form = ConditionForm::no_quote;
    ConditionParts parts;
};
ParsedCondition condition_parts(std::string_view line);

// From the line's first blank on, leading blanks skipped, to the end of the line. Nothing when
// the line has no blank. Only the space character counts as a blank.
std::optional<std::string> word_argument(std::string_view line);

// Every two-character `sequence`, scanned from the left, becomes `by`.
std::string replace_escape(std::string_view text, std::string_view sequence, char by);

// Leading blanks, an optional sign, digits up to the first other character; 0 when there are
// none. Only the space counts as a blank: a tab or a line end before the digits gives 0.
// Clamped to the range of int.
int read_int(std::string_view text);

struct Version {
    int major = 0;
    int minor = 0;
};
// "1.05" gives 1 and 5: white space, a signed integer, a point, white space, a signed integer;
// whatever follows is ignored.
std::optional<Version> read_version(std::string_view text);

}  // namespace quillon::script
