/*
 * Holds the file checksum code to known sums at three levels: get_file_checksum with a path and
 * UploadParameters, sum_file on an open stream, and sum_of_bytes on bytes in memory. Expected
 * values are either fixed numbers or come from plain_sum, which adds one byte after another.
 * Success must replace the size and checksum in the parameters without a message; a refusal must
 * keep them and show one message.
 */
#include "upload/file_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"
#include "upload/file_sum.h"

namespace quillon::upload {
namespace {

std::vector<unsigned char> repeated(std::size_t count, unsigned char value) {
    return std::vector<unsigned char>(count, value);
}

// A pattern whose sum over the whole file differs from the sum over any one read block.
std::vector<unsigned char> pattern(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    // The product alone repeats every 256 bytes; i / 997 adds one more every 997 bytes, so that
    // stretches further on differ. At index 997 the sum is 130607 + 1, which gives 48 where the
    // product alone gives 47.
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 131 + i / 997);
    }
    return bytes;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBlock = kFileReadBlockSize;

// The byte sum as plainly as it can be written, to hold the fast one against.
std::uint64_t plain_sum(std::span<const unsigned char> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0});
}

// --- Size and checksum of readable files ---------------------------------------------------

struct ChecksumCase {
    const char* name;
    std::function<std::vector<unsigned char>()> content;
    std::int32_t size;
    std::uint32_t checksum;
};
void PrintTo(const ChecksumCase& row, std::ostream* out) {
    *out << row.name;
}

class FileChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(FileChecksumTest, GivesTheSizeAndTheByteSumModulo65536) {
    const ChecksumCase& c = GetParam();
    sim::TempDir dir;
    sim::RecordingOperator op;
    UploadParameters parameters;
    parameters.file_path = dir.file("data.bin", c.content());
    // Values that no row expects, so a size or checksum left unwritten shows, even for the empty
    // file, whose results are both 0.
    parameters.file_size = 77;
    parameters.file_checksum = 0x1234;

    EXPECT_EQ(get_file_checksum(parameters, op), 1);
    EXPECT_EQ(parameters.file_size, c.size);
    EXPECT_EQ(parameters.file_checksum, c.checksum);
    EXPECT_TRUE(op.messages().empty());
}

// 257 bytes of 0xFF give 65535, the largest sum that fits in 16 bits, and 258 give 65790, which
// leaves 254 = 0xFE. The last row adds three bytes to the one before it: 27, 158 and 33, together
// 218, which takes 0xE0DE to 0xE1B8.
INSTANTIATE_TEST_SUITE_P(
    Files, FileChecksumTest,
    ::testing::Values(ChecksumCase{"Empty", [] { return std::vector<unsigned char>{}; }, 0, 0},
                      ChecksumCase{"OneByte", [] { return repeated(1, 0xA5); }, 1, 0xA5},
                      ChecksumCase{"Sum65535", [] { return repeated(257, 0xFF); }, 257, 0xFFFF},
                      ChecksumCase{"SumWrapsTo0xfe", [] { return repeated(258, 0xFF); }, 258, 0xFE},
                      ChecksumCase{"OneMiB", [] { return pattern(kMiB); }, 1048576, 0xE0DE},
                      ChecksumCase{"OneMiBAndThreeBytes", [] { return pattern(kMiB + 3); }, 1048579,
                                   0xE1B8}),
    sim::CaseName{});

TEST(FileChecksumBlocksTest, EveryByteCountsOnceWhereverTheReadBlocksEnd) {
    sim::TempDir dir;
    // One byte short of a block, exactly one, one over, then a tail of 31 bytes after two full
    // blocks, and a third block 17 bytes short. A tail dropped or a block counted twice changes
    // the size or the sum.
    for (const std::size_t size :
         {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 31, 3 * kBlock - 17}) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> bytes = pattern(size);
        sim::RecordingOperator op;
        UploadParameters parameters;
        parameters.file_path = dir.file("blocks.bin", bytes);

        ASSERT_EQ(get_file_checksum(parameters, op), 1);
        EXPECT_EQ(parameters.file_size, static_cast<std::int32_t>(size));
        EXPECT_EQ(parameters.file_checksum, plain_sum(bytes) % 65536);
    }
}

// --- Files that give no checksum -----------------------------------------------------------

class FileChecksumFailureTest : public ::testing::Test {
  protected:
    // Expects the refusal: result 0, `text` shown and left in message_text, the old size and
    // checksum kept.
    void expect_refused(const std::string& path, const std::string& text) {
        parameters.file_path = path;
        parameters.file_size = 5000;
        parameters.file_checksum = 0x3A7F;

        EXPECT_EQ(get_file_checksum(parameters, op), 0);
        // The list must hold exactly one message, and nothing here empties it, so a test can call
        // this only once.
        EXPECT_EQ(op.messages(), std::vector<std::string>{text});
        EXPECT_EQ(parameters.message_text, text);
        EXPECT_EQ(parameters.file_size, 5000);
        EXPECT_EQ(parameters.file_checksum, 0x3A7Fu);
    }

    sim::TempDir dir;
    sim::RecordingOperator op;
    UploadParameters parameters;
};

TEST_F(FileChecksumFailureTest, AMissingFileIsReportedAsNotOpened) {
    const std::string path = dir.path("missing.bin");
    expect_refused(path, "Error opening file " + path + ". Unable to get file checksum");
}

TEST_F(FileChecksumFailureTest, APathWithAZeroByteIsNotTakenForAShorterPath) {
    // The shorter path exists and holds ten bytes of 1: a path cut at its zero byte would succeed
    // with size 10 and checksum 10. The whole path, zero byte included, is expected in the
    // message.
    const std::string shorter = dir.file("real.bin", repeated(10, 1));
    const std::string path = shorter + std::string(1, '\0') + "tail";
    expect_refused(path, "Error opening file " + path + ". Unable to get file checksum");
}

TEST_F(FileChecksumFailureTest, AReadErrorIsReportedNotTakenForTheEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file that opens and fails at its first read, as /proc/self/mem";
#endif
    // A regular file that opens and fails at its first read: the memory of this process, read
    // at address 0, which is never mapped.
    const std::string path = "/proc/self/mem";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        GTEST_SKIP() << "this system has no " << path;
    }
    expect_refused(path, "Error reading file " + path + " (" + std::strerror(EIO) +
                             "). Unable to get file checksum");
}

TEST_F(FileChecksumFailureTest, AFolderIsNotAFileToSum) {
    const std::string path = dir.path("");
    // On Linux, fopen can open a folder for reading and only the read fails. The text expected
    // here is the one for opening, so a folder must not get as far as being reported as a read
    // error.
    expect_refused(path, "Error opening file " + path + ". Unable to get file checksum");
}

TEST_F(FileChecksumFailureTest, AFileLargerThanTheHeaderCanAnnounceIsRefused) {
    // Made one byte longer than the limit, 2147483648 bytes: the shortest file that must be
    // refused, and one whose size no longer fits a std::int32_t.
    const std::string path = dir.file("huge.bin", {});
    std::error_code error;
    // Sparse where the file system allows it, so the test writes almost nothing.
    std::filesystem::resize_file(path, kLargestFileSize + 1, error);
    if (error) {
        GTEST_SKIP() << "cannot make a file of 2 GiB here: " << error.message();
    }
    expect_refused(path, "Error! File " + path +
                             " is larger than 2147483647 bytes, the most an upload can announce. "
                             "Unable to get file checksum");
}

// --- The reading loop ----------------------------------------------------------------------

struct ByteSumCase {
    const char* name;
    std::size_t count;
    std::size_t offset;  // an unaligned start must not change the sum
};
void PrintTo(const ByteSumCase& row, std::ostream* out) {
    *out << row.name;
}

class ByteSumTest : public ::testing::TestWithParam<ByteSumCase> {};

TEST_P(ByteSumTest, AddsEveryByteWithoutOverflowingItsPartialSums) {
    const ByteSumCase& c = GetParam();
    // 0xFF makes partial sums grow as fast as they can. A 16-bit one holds 257 such bytes and
    // wraps at 258; for the 4099 bytes of ManyChunksAndATail it would give 62205 instead of
    // 1045245.
    const std::vector<unsigned char> bytes = repeated(c.offset + c.count, 0xFF);
    EXPECT_EQ(sum_of_bytes(std::span(bytes).subspan(c.offset)), std::uint64_t{255} * c.count);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ByteSumTest,
                         ::testing::Values(ByteSumCase{"None", 0, 0}, ByteSumCase{"One", 1, 3},
                                           ByteSumCase{"JustUnder256", 255, 0},
                                           ByteSumCase{"Exactly256", 256, 0},
                                           ByteSumCase{"Over256", 257, 1},
                                           ByteSumCase{"ManyChunksAndATail", 4099, 7},
                                           ByteSumCase{"OneMiB", kMiB, 0}),
                         sim::CaseName{});

// Every start within a vector's width and lengths around its steps, with bytes of another
// value on both sides: a sum that reads one byte too many or too few, or a lane twice,
// comes out different.
TEST(ByteSumSpanTest, SumsExactlyTheBytesOfTheSpanAtAnyAlignment) {
    constexpr std::size_t kGuard = 64;
    // Sixteen offsets in a row reach every alignment modulo 16, wherever the vector's memory
    // begins.
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (const std::size_t count :
             {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 1000, 4099}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", " + std::to_string(count) +
                         " bytes");
            // The guard bytes are not 0, so each one read by mistake adds 165; zeros would hide
            // it.
            std::vector<unsigned char> bytes(kGuard + offset + count + kGuard, 0xA5);
            const std::vector<unsigned char> inside = pattern(count);
            std::copy(inside.begin(), inside.end(), bytes.begin() + kGuard + offset);
            const auto span = std::span(bytes).subspan(kGuard + offset, count);

            EXPECT_EQ(sum_of_bytes(span), plain_sum(inside));
        }
    }
}

TEST(SumFileTest, StopsAsSoonAsTheFileIsLargerThanAllowed) {
    sim::TempDir dir;
    const struct {
        std::size_t size;
        FileSum::Outcome outcome;
    } rows[] = {{1000, FileSum::Outcome::complete}, {1001, FileSum::Outcome::too_large}};
    // The limit is inclusive: 1000 bytes of value 2 are complete with a sum of 2000, while 1001
    // are too large. Size and sum are checked only for a complete result.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        const std::string path = dir.file("limit.bin", repeated(row.size, 2));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        const FileSum sum = sum_file(file, 1000);
        std::fclose(file);
        EXPECT_EQ(sum.outcome, row.outcome);
        if (row.outcome == FileSum::Outcome::complete) {
            EXPECT_EQ(sum.size, 1000u);
            EXPECT_EQ(sum.sum, 2000u);
        }
    }
}

#if defined(__GLIBC__)
// A stream that yields `good_bytes` bytes and then fails as a disk with a bad sector does.
struct FailingSource {
    std::size_t good_bytes;
    std::size_t delivered = 0;
};

// Follows the contract of a fopencookie reader: the count of bytes given, or -1 with errno set on
// an error. The check comes first, so the subtraction below cannot go under zero; the last good
// call returns fewer bytes than asked if less is left.
ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
    auto* source = static_cast<FailingSource*>(cookie);
    if (source->delivered >= source->good_bytes) {
        errno = EIO;
        return -1;
    }
    const std::size_t count = std::min(size, source->good_bytes - source->delivered);
    std::memset(buffer, 1, count);
    source->delivered += count;
    return static_cast<ssize_t>(count);
}

TEST(SumFileTest, AReadErrorInTheMiddleEndsTheReadingAsAnError) {
    // 1572864 good bytes come first, far below the limit passed to sum_file, so too_large cannot
    // be the outcome; the good part must not pass for a whole file.
    FailingSource source{kMiB + kMiB / 2};
    cookie_io_functions_t functions{};
    // The other callbacks stay null, so closing the stream does not touch the source, which lives
    // on the stack and must outlast the stream.
    functions.read = read_then_fail;
    std::FILE* file = fopencookie(&source, "rb", functions);
    ASSERT_NE(file, nullptr);
    const FileSum sum = sum_file(file, kLargestFileSize);
    std::fclose(file);
    EXPECT_EQ(sum.outcome, FileSum::Outcome::read_error);
    // The number is kept in the result, as fclose may change errno before it is compared here.
    EXPECT_EQ(sum.error_number, EIO);
}
#endif

}  // namespace
}  // namespace quillon::upload
