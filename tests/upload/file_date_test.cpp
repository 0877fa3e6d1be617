#include "upload/file_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "tests/support/case_name.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"

namespace quillon::upload {
namespace {

std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time.tm_isdst = -1;
    return time;
}

// --- The text of a local time --------------------------------------------------------------

struct DateTextCase {
    const char* name;
    std::tm time;
    std::optional<std::string> text;
};
void PrintTo(const DateTextCase& row, std::ostream* out) {
    *out << row.name;
}

class DateTextTest : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(DateTextTest, WritesTheLocalTimeAtTwoSecondResolution) {
    EXPECT_EQ(date_text(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Times, DateTextTest,
    ::testing::Values(
        DateTextCase{"SingleDigitMonthDayAndHour", local_time(2004, 3, 7, 9, 5, 8),
                     "3/7/2004_9:05:08"},
        DateTextCase{"OddSecondRoundedDown", local_time(2010, 12, 25, 23, 59, 59),
                     "12/25/2010_23:59:58"},
        DateTextCase{"OneSecondPastNoon", local_time(2004, 6, 1, 12, 0, 1), "6/1/2004_12:00:00"},
        DateTextCase{"TwoSecondsPastNoon", local_time(2004, 6, 1, 12, 0, 2), "6/1/2004_12:00:02"},
        DateTextCase{"Midnight", local_time(2000, 1, 1, 0, 0, 0), "1/1/2000_0:00:00"},
        DateTextCase{"LeapSecond", local_time(2016, 12, 31, 23, 59, 60), "12/31/2016_23:59:58"},
        DateTextCase{"FirstDosYear", local_time(1980, 1, 1, 0, 0, 0), "1/1/1980_0:00:00"},
        DateTextCase{"LastDosYear", local_time(2107, 12, 31, 23, 59, 59), "12/31/2107_23:59:58"},
        // Beyond what DOS times hold the true date is written, never a wrapped one.
        DateTextCase{"BeforeDosTimes", local_time(1970, 1, 1, 0, 0, 1), "1/1/1970_0:00:00"},
        DateTextCase{"AfterDosTimes", local_time(2108, 1, 1, 0, 0, 0), "1/1/2108_0:00:00"},
        DateTextCase{"FirstFourDigitYear", local_time(1000, 1, 1, 0, 0, 0), "1/1/1000_0:00:00"},
        DateTextCase{"LongestText", local_time(9999, 12, 31, 23, 59, 59), "12/31/9999_23:59:58"},
        DateTextCase{"ThreeDigitYear", local_time(999, 12, 31, 23, 59, 59), std::nullopt},
        DateTextCase{"FiveDigitYear", local_time(10000, 1, 1, 0, 0, 0), std::nullopt}),
    sim::CaseName{});

TEST(LocalDateTextTest, AMomentPastTheYear9999HasNoText) {
    // 2 January 10000 UTC is in the year 10000 in every time zone.
    constexpr std::time_t kYear10000 = 253402300800 + 86400;
    EXPECT_EQ(local_date_text(kYear10000), std::nullopt);
}

// --- The date of a file --------------------------------------------------------------------

struct FileDateCase {
    const char* name;
    std::tm written;
    std::string text;
};
void PrintTo(const FileDateCase& row, std::ostream* out) {
    *out << row.name;
}

// Runs in a zone five and a half hours east of UTC, so that a date taken in UTC instead of
// local time shows even on a machine that keeps UTC.
class FileDateTest : public ::testing::TestWithParam<FileDateCase> {
  protected:
    void SetUp() override {
#if !defined(_WIN32)
        if (const char* zone = std::getenv("TZ")) {
            saved_zone_ = zone;
        }
        setenv("TZ", "QST-5:30", 1);
        tzset();
#endif
    }
    void TearDown() override {
#if !defined(_WIN32)
        if (saved_zone_) {
            setenv("TZ", saved_zone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

  private:
    std::optional<std::string> saved_zone_;
};

// Sets the file's last write in whole seconds, as a file system keeps it. Through the
// system call rather than std::filesystem, whose nanosecond clock ends in 2262.
bool set_last_write(const std::string& path, std::time_t moment) {
#if defined(_WIN32)
    (void)path;
    (void)moment;
    return false;
#else
    const struct timespec times[2] = {{moment, 0}, {moment, 0}};
    struct stat status {};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && stat(path.c_str(), &status) == 0 &&
           status.st_mtime == moment;
#endif
}

TEST_P(FileDateTest, ReplacesTheVersionWithTheFilesLastWriteTime) {
    const FileDateCase& c = GetParam();
    sim::TempDir dir;
    sim::RecordingOperator op;
    UploadParameters parameters;
    parameters.file_path = dir.file("firmware.bin", {1, 2, 3});
    parameters.version_text = "DATE";
    std::tm written = c.written;
    const std::time_t moment = std::mktime(&written);
    ASSERT_NE(moment, std::time_t(-1));
    // Some file systems refuse such a time, others silently keep a nearby one.
    if (!set_last_write(parameters.file_path, moment)) {
        GTEST_SKIP() << "this file system cannot hold the time";
    }

    EXPECT_EQ(get_date(parameters, op), 1);
    EXPECT_EQ(parameters.version_text, c.text);
    EXPECT_TRUE(op.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileDateTest,
    ::testing::Values(
        FileDateCase{"OddSecond", local_time(2004, 3, 7, 9, 5, 9), "3/7/2004_9:05:08"},
        FileDateCase{"BeforeDosTimes", local_time(1975, 10, 20, 14, 30, 0), "10/20/1975_14:30:00"},
        // Beyond what a clock of nanoseconds since 1970 holds (and within what ext4 holds).
        FileDateCase{"AfterTheYear2262", local_time(2263, 5, 1, 8, 0, 4), "5/1/2263_8:00:04"},
        FileDateCase{"InTheYear2400", local_time(2400, 2, 29, 23, 59, 59), "2/29/2400_23:59:58"}),
    sim::CaseName{});

TEST(FileDateFailureTest, AMissingFileLeavesTheVersionAsItWas) {
    sim::TempDir dir;
    sim::RecordingOperator op;
    UploadParameters parameters;
    parameters.file_path = dir.path("missing.bin");
    parameters.version_text = "DATE";

    EXPECT_EQ(get_date(parameters, op), 0);
    const std::string text = "Error opening file " + parameters.file_path;
    EXPECT_EQ(op.messages(), std::vector<std::string>{text});
    EXPECT_EQ(parameters.message_text, text);
    EXPECT_EQ(parameters.version_text, "DATE");
}

}  // namespace
}  // namespace quillon::upload
