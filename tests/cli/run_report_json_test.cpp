/*
 * Checks how raw bytes and nested values become JSON text. json_string must give a valid quoted
 * string for whatever bytes come in, and JsonWriter must lay out nested values from a flat
 * sequence of calls. Both are compared as exact text, so a change in escaping, spacing or line
 * ends shows up here.
 */
#include "cli/run_report_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace quillon::cli {
namespace {

using namespace std::string_literals;

struct EscapeCase {
    const char* name;
    std::string bytes;
    // Includes the surrounding quotes, so empty input is expected to give two quote characters.
    std::string json;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, EscapesWhatJsonForbidsAndKeepsEveryByte) {
    EXPECT_EQ(json_string(GetParam().bytes), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonStringTest,
    ::testing::Values(
        EscapeCase{"empty", "", R"("")"},
        EscapeCase{"plain", "_DM \"Done.\"", R"("_DM \"Done.\"")"},
        EscapeCase{"backslash", R"(C:\images\APP.BIN)", R"("C:\\images\\APP.BIN")"},
        EscapeCase{"short_escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        EscapeCase{"other_control_bytes", "\x01\x1b[0m\x1f", R"("\u0001\u001b[0m\u001f")"},
        EscapeCase{"zero_byte_inside", "A\0B"s, R"("A\u0000B")"},
        EscapeCase{"delete", "\x7f", R"("\u007f")"},
        EscapeCase{"utf8_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                   "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Windows-1252 "café": the lone byte reads as Latin-1 é.
        EscapeCase{"latin1_byte", "caf\xe9", R"("caf\u00e9")"},
        EscapeCase{"stray_continuation_byte", "\x80", R"("\u0080")"},
        EscapeCase{"overlong_slash", "\xc0\xaf", R"("\u00c0\u00af")"},
        EscapeCase{"overlong_three_bytes", "\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},
        EscapeCase{"surrogate", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
        EscapeCase{"beyond_u10ffff", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
        EscapeCase{"cut_short_at_the_end", "OK\xe2\x82", R"("OK\u00e2\u0082")"},
        // The bad lead byte alone is escaped; the valid sequence after it is kept.
        EscapeCase{"bad_byte_before_valid_utf8", "\xff\xc3\xa9", "\"\\u00ff\xc3\xa9\""}),
    sim::CaseName{});

// The caller gives only keys, values and brackets; commas, two-space indentation and the final
// line end come from the writer, and empty containers stay on one line.
TEST(JsonWriterTest, NestsObjectsAndArraysWithCommasAndIndentation) {
    JsonWriter json;
    json.begin_object();
    json.key("n");
    json.number(-12);
    json.key("empty");
    json.begin_array();
    json.end_array();
    json.key("list");
    json.begin_array();
    json.boolean(true);
    json.null();
    json.begin_object();
    json.end_object();
    json.string("x\"");
    json.end_array();
    json.end_object();
    EXPECT_EQ(json.text(), R"({
  "n": -12,
  "empty": [],
  "list": [
    true,
    null,
    {},
    "x\""
  ]
}
)");
}

}  // namespace
}  // namespace quillon::cli
