#include "upload/file_date.h"

#include <cstdio>
#include <string>
#include <utility>

#include "upload/data_file.h"

namespace quillon::upload {
namespace {

constexpr long long kFirstYear = 1000;
constexpr long long kLastYear = 9999;

std::string two_digits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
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
    // Whole seconds straight from the file system: a clock of nanoseconds cannot hold a
    // year after 2262, and the file must still be the file it was when _LF named it.
    const std::optional<std::int64_t> written =
        file_opens(path) ? last_write_seconds(path) : std::nullopt;
    if (!written) {
        return refuse(parameters, op, "Error opening file " + path);
    }
    std::optional<std::string> text = local_date_text(static_cast<std::time_t>(*written));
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
