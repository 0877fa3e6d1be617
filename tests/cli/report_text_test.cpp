#include "cli/report_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/case_name.h"

namespace quillon::cli {
namespace {

using namespace std::string_literals;

struct TextCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

class ReportTextTest : public ::testing::TestWithParam<TextCase> {};

// Whatever bytes a script or a unit gives, the report holds valid UTF-8 in which every byte
// can still be told: valid sequences as they are, any other byte as its Latin-1 character.
TEST_P(ReportTextTest, KeepsEveryByteAsValidUtf8) {
    const std::string utf8 = as_utf8(GetParam().bytes);
    EXPECT_EQ(utf8, GetParam().utf8);
    // The JSON library takes it as it is and reads the same text back.
    const nlohmann::json document = {{"text", utf8}};
    EXPECT_EQ(nlohmann::json::parse(document.dump())["text"], utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReportTextTest,
    ::testing::Values(
        TextCase{"empty", "", ""},
        TextCase{"ascii_and_control_bytes", "_DM \"A\"\t\x01\x7f\0"s, "_DM \"A\"\t\x01\x7f\0"s},
        TextCase{"utf8_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                 "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // Windows-1252 "café": the lone byte reads as Latin-1 é.
        TextCase{"latin1_byte", "caf\xe9", "caf\xc3\xa9"},
        TextCase{"stray_continuation_byte", "\x80", "\xc2\x80"},
        TextCase{"overlong_slash", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        TextCase{"overlong_three_bytes", "\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf"},
        TextCase{"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        TextCase{"beyond_u10ffff", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        TextCase{"cut_short_at_the_end", "OK\xe2\x82", "OK\xc3\xa2\xc2\x82"},
        // The bad lead byte alone is taken as Latin-1; the valid sequence after it is kept.
        TextCase{"bad_byte_before_valid_utf8", "\xff\xc3\xa9", "\xc3\xbf\xc3\xa9"}),
    sim::CaseName{});

}  // namespace
}  // namespace quillon::cli
