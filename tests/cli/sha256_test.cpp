/*
 * Checks sha256_hex() against known pairs of message and digest, then sha256_of_file() against
 * sha256_hex(). The file test rests on the table: an error common to both functions would show
 * only in the parameterized cases.
 */
#include "cli/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli {
namespace {

struct DigestCase {
    const char* name;
    // An owned string, unlike the other two members, because one case builds its million
    // characters at run time.
    std::string message;
    const char* digest;
};

class Sha256Test : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Test, GivesTheDigestsOfTheStandardsExamples) {
    EXPECT_EQ(sha256_hex(GetParam().message), GetParam().digest);
}

// The examples of FIPS 180-4 and its test vectors, with messages that end on each side of a
// block's room for the length.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Test,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"AMessageOf896Bits",
                   "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmno"
                   "pqklmnopqrlmnopqrsmnopqrstnopqrstu",
                   "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        DigestCase{"AMillionAs", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    sim::CaseName());

TEST(Sha256, OfAFileIsTheDigestOfItsBytesAndNothingWhenItCannotBeRead) {
    const sim::TempDir dir;
    std::string bytes(200000, '\0');
    // 7 is odd, so the bytes run through all 256 values before they repeat, zero and line ends
    // included; a read that changed or stopped at one of them would give another digest.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is hashed.
    std::ofstream(dir.path("firmware.bin"), std::ios::binary) << bytes;
    EXPECT_EQ(sha256_of_file(dir.path("firmware.bin")), sha256_hex(bytes));
    EXPECT_EQ(sha256_of_file(dir.path("missing.bin")), std::nullopt);
}

}  // namespace
}  // namespace quillon::cli
