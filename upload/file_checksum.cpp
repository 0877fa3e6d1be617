/*
 * Measures the file named in the upload parameters, storing its size and 16-bit byte sum. Opening,
 * a size lookup and a full read follow in turn, and a failure at any of them leaves through refuse
 * before either result is written. The lookup only saves time; the limit given to sum_file is what
 * binds.
 */
#include "upload/file_checksum.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "upload/data_file.h"
#include "upload/file_sum.h"

namespace quillon::upload {
namespace {

bool known_to_be_too_large(const std::string& path) {
    std::error_code error;
    // False here means "not known": for a failed query or another kind of file, the read itself
    // decides.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, which would pass for a huge file, so
    // error is tested first.
    return !error && size > kLargestFileSize;
}

std::string read_error_text(const std::string& path, int error_number) {
    std::string text = "Error reading file " + path;
    if (error_number != 0) {
        text += " (" + std::string(std::strerror(error_number)) + ")";
    }
    return text + ". Unable to get file checksum";
}

std::string too_large_text(const std::string& path) {
    return "Error! File " + path + " is larger than " + std::to_string(kLargestFileSize) +
           " bytes, the most an upload can announce. Unable to get file checksum";
}

int refuse(UploadParameters& parameters, platform::Operator& op, std::string text) {
    parameters.message_text = std::move(text);
    op.message(parameters.message_text);
    return 0;
}

}  // namespace

int get_file_checksum(UploadParameters& parameters, platform::Operator& op) {
    const std::string& path = parameters.file_path;
    FileHandle file = open_regular_file(path);
    if (!file) {
        return refuse(parameters, op,
                      "Error opening file " + path + ". Unable to get file checksum");
    }
    // A regular file that is too large is refused before gigabytes are read in vain.
    if (known_to_be_too_large(path)) {
        return refuse(parameters, op, too_large_text(path));
    }
    // The blocks are large enough that the stream's own buffer would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // Catches a file that has grown past the limit since the lookup.
    const FileSum sum = sum_file(file.get(), kLargestFileSize);
    switch (sum.outcome) {
        case FileSum::Outcome::read_error:
            return refuse(parameters, op, read_error_text(path, sum.error_number));
        case FileSum::Outcome::too_large:
            return refuse(parameters, op, too_large_text(path));
        case FileSum::Outcome::complete:
            break;
    }
    // The cast cannot overflow: a complete outcome means size is at most kLargestFileSize.
    parameters.file_size = static_cast<std::int32_t>(sum.size);
    // 300 bytes of 255 add up to 76500, stored as 10964.
    parameters.file_checksum = static_cast<std::uint32_t>(sum.sum % 65536);
    return 1;
}

}  // namespace quillon::upload
