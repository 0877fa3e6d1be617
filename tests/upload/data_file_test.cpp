#include "upload/data_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <system_error>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillon::upload {
namespace {

// Makes the thing to open in `dir` and answers its path; empty when this system cannot make it.
using MakePath = std::function<std::string(const sim::TempDir& dir)>;

struct KindCase {
    const char* name;
    MakePath make;
    bool opens;
};
void PrintTo(const KindCase& row, std::ostream* out) {
    *out << row.name;
}

std::string regular_file(const sim::TempDir& dir) {
    return dir.file("firmware.bin", {1, 2, 3});
}

std::string link_to_regular_file(const sim::TempDir& dir) {
    std::error_code error;
    std::filesystem::create_symlink(regular_file(dir), dir.path("current.bin"), error);
    return error ? std::string{} : dir.path("current.bin");
}

std::string folder(const sim::TempDir& dir) {
    std::filesystem::create_directory(dir.path("images"));
    return dir.path("images");
}

std::string fifo(const sim::TempDir& dir) {
#if defined(_WIN32)
    (void)dir;
    return {};
#else
    return mkfifo(dir.path("pipe").c_str(), 0600) == 0 ? dir.path("pipe") : std::string{};
#endif
}

std::string device(const sim::TempDir&) {
    return std::filesystem::exists("/dev/null") ? "/dev/null" : std::string{};
}

std::string missing(const sim::TempDir& dir) {
    return dir.path("missing.bin");
}

class DataFileKindTest : public ::testing::TestWithParam<KindCase> {};

// Nothing but a regular file is a file to load, and finding that out never waits: a FIFO
// with no writer would block an open for ever.
TEST_P(DataFileKindTest, OnlyARegularFileOpensAndNothingWaits) {
    sim::TempDir dir;
    const std::string path = GetParam().make(dir);
    if (path.empty()) {
        GTEST_SKIP() << "this system cannot make one";
    }
    auto opened = std::async(std::launch::async, [&path] { return file_opens(path); });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
#if !defined(_WIN32)
        // Frees the open waiting for a writer, so that the test can end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
#endif
        FAIL() << "looking at " << path << " waited";
    }
    EXPECT_EQ(opened.get(), GetParam().opens);
    EXPECT_EQ(last_write_seconds(path).has_value(), GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DataFileKindTest,
    ::testing::Values(KindCase{"RegularFile", regular_file, true},
                      KindCase{"LinkToARegularFile", link_to_regular_file, true},
                      KindCase{"Folder", folder, false}, KindCase{"Fifo", fifo, false},
                      KindCase{"Device", device, false}, KindCase{"Missing", missing, false}),
    sim::CaseName{});

TEST(DataFileTest, AnOpenedFileReadsFromItsStartAndBlocks) {
    sim::TempDir dir;
    const FileHandle file = open_regular_file(dir.file("firmware.bin", {7, 8, 9}));
    ASSERT_NE(file, nullptr);
    unsigned char bytes[4] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file.get()), 3u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[2], 9);
#if !defined(_WIN32)
    // Reads of a file on a slow disk must wait for the data, not fail for want of it.
    EXPECT_EQ(fcntl(fileno(file.get()), F_GETFL) & O_NONBLOCK, 0);
#endif
}

TEST(DataFileTest, APathWithAZeroByteIsNotTakenForAShorterPath) {
    sim::TempDir dir;
    const std::string shorter = dir.file("real.bin", {1});
    EXPECT_FALSE(file_opens(shorter + std::string(1, '\0') + "tail"));
    EXPECT_FALSE(last_write_seconds(shorter + std::string(1, '\0') + "tail").has_value());
}

}  // namespace
}  // namespace quillon::upload
