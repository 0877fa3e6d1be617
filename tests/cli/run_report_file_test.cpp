/*
 * Checks that a report reaches the disk whole or leaves the old one untouched, and that an
 * unusable report path is told beforehand. The writer is expected to fill a file named like the
 * report plus ".tmp" and then rename it over the report; the tests put obstacles in the way of one
 * step or the other, inside a temporary folder. Both functions under test return an empty optional
 * on success and otherwise a text that explains the problem.
 */
#include "cli/run_report_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace quillon::cli {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line ends are compared as written. A file that cannot be opened reads as
// "", so absence has to be checked with fs::exists.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class AtomicWriteTest : public ::testing::Test {
  protected:
    // Declared first because report and then temp are initialised from it, in order of
    // declaration.
    sim::TempDir scratch;
    std::string report = scratch.path("report.json");
    std::string temp = report + ".tmp";
};

TEST_F(AtomicWriteTest, WritesANewFileAndLeavesNoTemporaryFile) {
    EXPECT_EQ(write_file_atomically(report, "{}\n"), std::nullopt);
    EXPECT_EQ(contents(report), "{}\n");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(AtomicWriteTest, ReplacesALongerReportWhole) {
    // The old text is 5000 bytes and the new one 13, so overwriting in place without truncating
    // would leave 4987 bytes of x after the JSON.
    write(report, std::string(5000, 'x'));
    EXPECT_EQ(write_file_atomically(report, "{\"short\": 1}\n"), std::nullopt);
    EXPECT_EQ(contents(report), "{\"short\": 1}\n");
}

TEST_F(AtomicWriteTest, ReplacesATemporaryFileLeftByAKilledRun) {
    write(temp, "{\"half\": ");
    EXPECT_EQ(write_file_atomically(report, "{}\n"), std::nullopt);
    EXPECT_EQ(contents(report), "{}\n");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(AtomicWriteTest, ATemporaryFileThatCannotBeMadeLeavesTheOldReportAsItWas) {
    write(report, "old report");
    // A folder under the temporary name cannot be opened as a file, so the write fails before the
    // report is touched.
    fs::create_directory(temp);
    fs::create_directory(temp + "/keep");  // a folder not ours, and not empty

    const auto problem = write_file_atomically(report, "new report");
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(temp), std::string::npos) << *problem;
    EXPECT_EQ(contents(report), "old report");
    EXPECT_TRUE(fs::is_directory(temp + "/keep"));
}

TEST_F(AtomicWriteTest, ARenameThatFailsLeavesNoPartialFileBehind) {
    fs::create_directory(report);  // a folder with something in it cannot be replaced by a file
    write(report + "/inside", "kept");

    const auto problem = write_file_atomically(report, "new report");
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(report), std::string::npos) << *problem;
    // The temporary file was already written when the rename failed, so the writer has to remove
    // it itself.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(contents(report + "/inside"), "kept");
}

struct PathCase {
    const char* name;
    const char* path;  // inside the test's folder, which holds a "file" and a "folder"
    bool writable;
};

class ReportPathTest : public ::testing::TestWithParam<PathCase> {
  protected:
    sim::TempDir scratch;
};

TEST_P(ReportPathTest, TellsBeforeTheRunWhetherTheReportCanBeWritten) {
    write(scratch.path("file"), "x");
    fs::create_directory(scratch.path("folder"));
    const std::string path = scratch.path(GetParam().path);
    const auto problem = report_path_problem(path);
    EXPECT_EQ(!problem.has_value(), GetParam().writable) << problem.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Paths, ReportPathTest,
                         ::testing::Values(PathCase{"new_file", "report.json", true},
                                           PathCase{"existing_file", "file", true},
                                           PathCase{"in_a_missing_folder", "missing/report.json",
                                                    false},
                                           PathCase{"below_a_file", "file/report.json", false},
                                           PathCase{"a_folder", "folder", false}),
                         sim::CaseName{});

// A bare name has an empty parent path, which must not be taken for a missing folder.
TEST(ReportPathWithoutFolderTest, IsInTheWorkingDirectory) {
    EXPECT_EQ(report_path_problem("report.json"), std::nullopt);
}

}  // namespace
}  // namespace quillon::cli
