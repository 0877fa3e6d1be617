#include "cli/run_report_file.h"

#include <windows.h>

#include <filesystem>

#include "platform/win32/win32_text.h"

namespace quillon::cli {

namespace {

using platform::win32::system_error_text;
using platform::win32::to_wide;

std::string folder_of(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string failed(const std::string& what, DWORD error) {
    return what + ": " + system_error_text(error);
}

bool write_all(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, text.data(), chunk, &written, nullptr)) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> write_file_atomically(const std::string& path, std::string_view text) {
    const std::string temp = path + ".tmp";
    const std::wstring wide_temp = to_wide(temp);
    // A ".tmp" left by a run that was killed while writing is ours to replace. CREATE_NEW then
    // makes sure the text never goes into something planted under that name; whatever stops
    // the removal makes the creation below fail and say so.
    DeleteFileW(wide_temp.c_str());
    const HANDLE file = CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failed(temp, GetLastError());
    }
    if (!write_all(file, text) || !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(wide_temp.c_str());
        return failed(temp, error);
    }
    CloseHandle(file);
    // One rename that replaces the earlier report, on the disk before it returns.
    if (!MoveFileExW(wide_temp.c_str(), to_wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(wide_temp.c_str());
        return failed(path, error);
    }
    return std::nullopt;
}

std::optional<std::string> report_path_problem(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::wstring wide_folder = to_wide(folder);
    const DWORD folder_attributes = GetFileAttributesW(wide_folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
        return failed(folder, GetLastError());
    }
    if ((folder_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return failed(folder, ERROR_DIRECTORY);
    }
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return path + ": is a folder";
    }
    // Whether the folder lets this user write is up to its access list: only making a file
    // there tells. The trial file goes again at once.
    wchar_t trial[MAX_PATH + 1] = {};
    if (GetTempFileNameW(wide_folder.c_str(), L"qln", 0, trial) == 0) {
        return failed(folder, GetLastError());
    }
    DeleteFileW(trial);
    return std::nullopt;
}

}  // namespace quillon::cli
