/*
 * Turns bytes of uncertain encoding into JSON strings and builds an indented document around them.
 * Values, keys and opening brackets all pass through one step first, which decides on the comma,
 * line break and indent. It goes by a stack with one flag per open level and by a flag set between
 * a key and its value. The caller has to balance the brackets and give a key before each value in
 * an object; nothing here checks either.
 */
#include "cli/run_report_json.h"

#include <array>
#include <cstddef>

namespace quillon::cli {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when the byte there starts
// none: a stray continuation byte, an overlong form, a surrogate, a code point beyond
// U+10FFFF, or a sequence cut short.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char second_min = 0x80;
    unsigned char second_max = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms, and F5 upwards because
    // they would pass U+10FFFF. ASCII also ends in 0 here, but json_string asks only about bytes
    // from 0x80 up.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            second_min = 0xA0;  // below: an overlong form
        } else if (lead == 0xED) {
            second_max = 0x9F;  // above: a UTF-16 surrogate
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            second_min = 0x90;
        } else if (lead == 0xF4) {
            second_max = 0x8F;  // above: beyond U+10FFFF
        }
    } else {
        return 0;
    }
    if (bytes.size() - at < length || byte(1) < second_min || byte(1) > second_max) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

void append_unicode_escape(std::string& out, unsigned char byte) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string json_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(bytes, i);
            if (length == 0) {
                append_unicode_escape(out, c);
                ++i;
            } else {
                out.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // DEL is legal in JSON, but escaped it cannot upset a terminal showing the file.
                if (c < 0x20 || c == 0x7F) {
                    append_unicode_escape(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonWriter::new_line() {
    text_ += '\n';
    text_.append(levels_empty_.size() * 2, ' ');
}

// A value after a key stays on the key's line, since key() has already placed the comma and the
// indent. The outermost value has no level around it and gets neither. Otherwise only the first
// member of a level goes without a comma.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_empty_.empty()) {
        return;
    }
    if (!levels_empty_.back()) {
        text_ += ',';
    }
    levels_empty_.back() = false;
    new_line();
}

void JsonWriter::open(char bracket) {
    before_value();
    text_ += bracket;
    levels_empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
    // Needs an open level, as back() on an empty stack is undefined. The level is popped before
    // the line break so that the bracket lines up with the line that opened it; an empty level
    // closes at once, as [] or {}.
    const bool was_empty = levels_empty_.back();
    levels_empty_.pop_back();
    if (!was_empty) {
        new_line();
    }
    text_ += bracket;
    if (levels_empty_.empty()) {
        text_ += '\n';
    }
}

void JsonWriter::begin_object() {
    open('{');
}
void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::begin_array() {
    open('[');
}
void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::key(std::string_view name) {
    before_value();
    text_ += json_string(name);
    text_ += ": ";
    // Set only after before_value() has run, or the key would take itself for a value and lose its
    // comma and line break.
    after_key_ = true;
}

void JsonWriter::string(std::string_view bytes) {
    before_value();
    text_ += json_string(bytes);
}

void JsonWriter::number(std::int64_t value) {
    before_value();
    text_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    text_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    text_ += "null";
}

}  // namespace quillon::cli
