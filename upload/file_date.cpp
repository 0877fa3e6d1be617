#include "upload/file_date.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "upload/file_opens.h"

namespace quillon::upload {
namespace {

constexpr long long kFirstYear = 1000;
constexpr long long kLastYear = 9999;

std::string two_digits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
}

std::optional<std::time_t> last_write_moment(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    // Floor, not truncation: a moment before 1970 must not move to the next second.
    const auto seconds =
        std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    return static_cast<std::time_t>(seconds.time_since_epoch().count());
}

int refuse(UploadParameters& parameters, platform::Operator& op, std::string text) {
    parameters.message_text = std::move(text);
    op.message(parameters.message_text);
    return 0;
}

}  // namespace

std::optional<std::string> date_text(const std::tm& local_time) {
    const long long year = static_cast<long long>(local_time.tm_year) + 1900;
    if (year < kFirstYear || year > kLastYear) {
        return std::nullopt;
    }
    // A leap second (60) is held like the last even second of its minute.
    const int seconds = (local_time.tm_sec > 59 ? 59 : local_time.tm_sec) / 2 * 2;
    return std::to_string(local_time.tm_mon + 1) + "/" + std::to_string(local_time.tm_mday) + "/" +
           std::to_string(year) + "_" + std::to_string(local_time.tm_hour) + ":" +
           two_digits(local_time.tm_min) + ":" + two_digits(seconds);
}

std::optional<std::string> local_date_text(std::time_t moment) {
    std::tm local_time{};
#if defined(_WIN32)
    if (localtime_s(&local_time, &moment) != 0) {
        return std::nullopt;
    }
#else
    if (localtime_r(&moment, &local_time) == nullptr) {
        return std::nullopt;
    }
#endif
    return date_text(local_time);
}

int get_date(UploadParameters& parameters, platform::Operator& op) {
    const std::string& path = parameters.file_path;
    const std::optional<std::time_t> written =
        file_opens(path) ? last_write_moment(path) : std::nullopt;
    if (!written) {
        return refuse(parameters, op, "Error opening file " + path);
    }
    std::optional<std::string> text = local_date_text(*written);
    if (!text) {
        return refuse(parameters, op,
                      "Error! File " + path +
                          " was last written outside the years 1000 to 9999. Unable to get "
                          "file date");
    }
    parameters.version_text = std::move(*text);
    return 1;
}

}  // namespace quillon::upload
