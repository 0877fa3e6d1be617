/*
 * Reads the options that shape the simulated unit's behaviour into a UnitOptions. read_unit_knob
 * handles one knob at a given position, looking first among the flags and then among the knobs
 * with a value, and reports how many arguments it used, so that a caller can mix knobs with
 * options of its own. read_unit_knobs repeats this over a text split at blanks and stops at the
 * first word that does not fit. A refused value leaves its field as it was, but knobs read before
 * it stay set.
 */
#include "sim/unit_knobs.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

namespace quillon::sim {

namespace {

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();
// 16777216 bytes; unit_knobs_help states this number by hand, so both have to change together.
constexpr std::int64_t kMaxLongReply = 16 * 1024 * 1024;

// Number sets both the type that is read and the overflow limit: a text beyond the range of Number
// makes from_chars report an error before the bounds are looked at. Blanks, a plus sign or a tail
// after the digits are refused too.
template <typename Number>
std::optional<Number> parse_integer(const std::string& text, Number low, Number high) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Takes a knob's value; answers what the knob wants when the value does not do.
using ValueSetter = std::function<std::string(UnitOptions&, const std::string&)>;

// The table names Number outright where the field is 64 bits wide: a plain 0 is an int and would
// clash with kMaxBytes if the type were deduced.
template <typename Number>
ValueSetter integer_knob(Number low, Number high, Number UnitOptions::*field) {
    return [=](UnitOptions& unit, const std::string& value) -> std::string {
        const auto number = parse_integer(value, low, high);
        if (!number) {
            return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        }
        unit.*field = *number;
        return {};
    };
}

ValueSetter char_knob(char UnitOptions::*field) {
    return [field](UnitOptions& unit, const std::string& value) -> std::string {
        // Counts bytes, so a character that UTF-8 writes in several bytes is refused; the field
        // holds a single char.
        if (value.size() != 1) {
            return "one character";
        }
        unit.*field = value[0];
        return {};
    };
}

// A command word: the unit splits an upload header at blanks, so a load word with a blank
// could never match; the loader word keeps to the same rule.
ValueSetter word_knob(std::string UnitOptions::*field) {
    return [field](UnitOptions& unit, const std::string& value) -> std::string {
        if (value.empty() || value.find(' ') != std::string::npos) {
            return "a word without blanks";
        }
        unit.*field = value;
        return {};
    };
}

// A text the unit sees or says on a line of its own: no line end may hide inside it.
ValueSetter text_knob(std::string UnitOptions::*field) {
    return [field](UnitOptions& unit, const std::string& value) -> std::string {
        if (value.empty() || value.find_first_of("\r\n") != std::string::npos) {
            return "a text without line ends";
        }
        unit.*field = value;
        return {};
    };
}

const std::map<std::string_view, ValueSetter>& value_knobs() {
    static const std::map<std::string_view, ValueSetter> knobs{
        {"--version",
         [](UnitOptions& unit, const std::string& value) -> std::string {
             // Any text will do here, even an empty one, so this setter has no complaint to
             // answer.
             unit.version = value;
             return {};
         }},
        {"--prompt", char_knob(&UnitOptions::prompt_char)},
        {"--loader-prompt", char_knob(&UnitOptions::loader_prompt_char)},
        {"--loader-word", word_knob(&UnitOptions::loader_word)},
        {"--load-word", word_knob(&UnitOptions::load_word)},
        {"--latency", integer_knob<int>(0, 600000, &UnitOptions::reply_latency_ms)},
        {"--drop-after", integer_knob<std::int64_t>(0, kMaxBytes, &UnitOptions::drop_after_bytes)},
        {"--drop-on", text_knob(&UnitOptions::drop_on)},
        {"--drop-times", integer_knob<int>(1, 1000000, &UnitOptions::drop_times)},
        {"--cr-answer", text_knob(&UnitOptions::cr_answer)},
        {"--flood", integer_knob<std::int64_t>(0, kMaxBytes, &UnitOptions::flood_bytes)},
        {"--cts-low", integer_knob<int>(0, 600000, &UnitOptions::cts_low_ms)},
        // The answer is built whole before it is sent: a bound keeps it a test, not a burden.
        {"--long-reply",
         integer_knob<std::int64_t>(0, kMaxLongReply, &UnitOptions::long_reply_bytes)},
    };
    return knobs;
}

// These knobs can only switch a field on; naming one twice changes nothing, and no argument
// switches it off again.
const std::map<std::string_view, bool UnitOptions::*>& flag_knobs() {
    static const std::map<std::string_view, bool UnitOptions::*> knobs{
        {"--start-in-loader", &UnitOptions::start_in_loader},
        {"--silent", &UnitOptions::silent},
        {"--never-loader", &UnitOptions::never_loader},
        {"--mute-after-header", &UnitOptions::mute_after_header},
    };
    return knobs;
}

}  // namespace

KnobReading read_unit_knob(const std::vector<std::string>& args, std::size_t at,
                           UnitOptions& unit) {
    KnobReading reading;
    // at must be a valid index: args.at throws std::out_of_range when it is not.
    const std::string& name = args.at(at);
    if (const auto flag = flag_knobs().find(name); flag != flag_knobs().end()) {
        unit.*(flag->second) = true;
        reading.outcome = KnobReading::Outcome::taken;
        reading.used = 1;
        return reading;
    }
    const auto knob = value_knobs().find(name);
    if (knob == value_knobs().end()) {
        // Still not_a_knob with used = 0, the defaults of KnobReading; the caller may try the name
        // as something else.
        return reading;
    }
    if (at + 1 == args.size()) {
        reading.outcome = KnobReading::Outcome::bad;
        reading.error = name + " needs a value";
        return reading;
    }
    // The value is taken as it stands, even when it looks like a knob: "--version --silent" makes
    // the version "--silent" and does not silence the unit.
    const std::string& value = args[at + 1];
    if (const std::string wanted = knob->second(unit, value); !wanted.empty()) {
        reading.outcome = KnobReading::Outcome::bad;
        reading.error = name + " wants " + wanted + ", not \"" + value + "\"";
        return reading;
    }
    reading.outcome = KnobReading::Outcome::taken;
    reading.used = 2;
    return reading;
}

// Quotes have no meaning here, so a value cannot contain a blank: "--cr-answer HELLO THERE" sets
// the answer to HELLO, and then THERE ends the reading as an unknown unit option.
std::string read_unit_knobs(const std::string& text, UnitOptions& unit) {
    std::vector<std::string> words;
    std::istringstream split(text);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    for (std::size_t at = 0; at < words.size();) {
        const KnobReading reading = read_unit_knob(words, at, unit);
        switch (reading.outcome) {
            case KnobReading::Outcome::not_a_knob:
                return "unknown unit option " + words[at];
            case KnobReading::Outcome::bad:
                return reading.error;
            case KnobReading::Outcome::taken:
                // A taken knob has used 1 or 2 words, so the loop always moves on. The break
                // leaves only the switch.
                at += reading.used;
                break;
        }
    }
    return {};
}

// The text is put in the middle of a longer usage text, so it keeps that text's two-blank indent
// and ends with a line end. The defaults are written by hand and do not follow a change in
// UnitOptions.
std::string unit_knobs_help() {
    return R"(  --version TEXT        the answer to VER (default 1.05)
  --prompt C            the command-line prompt (default #)
  --loader-prompt C     the prompt in loader mode (default >)
  --loader-word W       the command that enters loader mode (default LOADR)
  --load-word W         the first word of an upload header (default LF)
  --start-in-loader     start in loader mode
  --silent              answer nothing at all
  --never-loader        answer only with the command-line prompt, also to the loader word
  --latency MS          wait this long before each answer (not before the echo)
  --drop-after BYTES    drop the link once this many bytes have arrived
  --drop-on TEXT        drop the link as soon as a line that begins with TEXT arrives,
                        before its line end (once, or as often as --drop-times says)
  --drop-times N        how many times --drop-on drops the link in all (default 1)
  --cr-answer TEXT      answer an empty line (a bare CR) with TEXT and a line end before
                        the prompt
  --flood BYTES         answer each line end with this much text and no prompt
  --long-reply BYTES    answer VER with this many bytes (lines of text, the version
                        last), sent in one piece with the prompt (at most 16777216)
  --mute-after-header   take the next upload header and its data, then answer nothing
  --cts-low MS          hold CTS low this long after each piece of upload data (only where
                        the line has CTS: quillon-cli --simulate)
)";
}

}  // namespace quillon::sim
