#include <windows.h>

#include "cli/production/station_log.h"
#include "platform/win32/win32_text.h"

namespace quillon::cli::production {

namespace {

using platform::win32::system_error_text;

// Opened for appending only: every write goes to the end, whoever else appends, and others
// may read, append, move or delete the log meanwhile.
HANDLE open_for_appending(const std::string& path) {
    return CreateFileW(platform::win32::to_wide(path).c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::optional<std::string> StationLogFile::open(const std::string& path) {
    const HANDLE file = open_for_appending(path);
    if (file == INVALID_HANDLE_VALUE) {
        return system_error_text(GetLastError());
    }
    CloseHandle(file);
    path_ = path;
    return std::nullopt;
}

std::optional<std::string> StationLogFile::append(const std::string& line) {
    // Opened again for each line: a log moved away is made anew under its name, and the
    // lines never go into the moved file.
    const HANDLE file = open_for_appending(path_);
    if (file == INVALID_HANDLE_VALUE) {
        return system_error_text(GetLastError());
    }
    std::optional<std::string> problem;
    DWORD written = 0;
    // One write: the line stays whole at the end of the file.
    if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
        problem = system_error_text(GetLastError());
    }
    // The line of a unit that has been loaded survives a power cut of the bench.
    if (!problem && !FlushFileBuffers(file)) {
        problem = system_error_text(GetLastError());
    }
    CloseHandle(file);
    return problem;
}

}  // namespace quillon::cli::production
