#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "cli/production/scratch_folder.h"
#include "platform/win32/win32_text.h"

namespace quillon::cli::production {

namespace {

using platform::win32::from_wide;
using platform::win32::to_wide;

// Names tried before giving up: each is this process's number and a count, so only a folder
// left by an earlier process of the same number stands in the way.
constexpr int kNamesTried = 100;

}  // namespace

ScratchFolder::ScratchFolder() {
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    for (int attempt = 0; attempt < kNamesTried; ++attempt) {
        const std::filesystem::path folder =
            base / ("quillon-cli." + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(attempt));
        if (CreateDirectoryW(folder.wstring().c_str(), nullptr)) {
            path_ = from_wide(folder.wstring());
            start_keeper();
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    error_ = "cannot make a folder in " + from_wide(base.wstring()) + ": " +
             platform::win32::system_error_text(GetLastError());
}

ScratchFolder::~ScratchFolder() {
    // Closed first: an empty folder goes with its handle, and what is left goes below.
    if (held_open_ != nullptr) {
        CloseHandle(held_open_);
    }
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(to_wide(path_), ignored);
    }
}

std::string ScratchFolder::next_file(const std::string& stem) {
    return path_ + "\\" + stem + "-" + std::to_string(++files_) + ".json";
}

// The system closes a killed program's handles: the folder goes then, if its runs (ended by
// their job at the same moment) left no report in it. A run writes its report only as it
// ends, and its parent removes it at once, so the folder is empty nearly always.
void ScratchFolder::start_keeper() {
    const HANDLE folder = CreateFileW(
        to_wide(path_).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        held_open_ = folder;
    }
}

}  // namespace quillon::cli::production
