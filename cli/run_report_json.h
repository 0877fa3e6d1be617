#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

// `bytes` as a JSON string, quotes included. Valid UTF-8 is kept as it is; quotes, backslashes
// and control characters are escaped. A byte that is not part of valid UTF-8 (a script saved
// in Latin-1 or Windows-1252, a unit's stray byte) becomes \u00XX: the character with the
// byte's number, as Latin-1 reads it. So no byte is lost or merged into U+FFFD, and the text
// is always valid JSON.
std::string json_string(std::string_view bytes);

// Writes one JSON document, indented two blanks a level. The run report only ever writes
// JSON, never reads it, and this is all the writing it needs; the machine has no JSON
// library to lean on.
class JsonWriter {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The name of the next member of an object.
    void key(std::string_view name);

    void string(std::string_view bytes);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();

    // The document so far, ended by a line feed once its outermost value is closed.
    const std::string& text() const { return text_; }

  private:
    // Separates a value from the one before it and puts it on a line of its own.
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();

    std::string text_;
    // One entry per open object or array: whether it has no member yet.
    std::vector<bool> levels_empty_;
    bool after_key_ = false;
};

}  // namespace quillon::cli
