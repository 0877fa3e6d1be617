#pragma once

#include <string>

namespace quillon::cli::production {

// A fresh folder of this program's own for the runs' reports, removed with everything in it
// when the object goes, or by a keeper when this program ends without removing it (killed
// with SIGKILL): on POSIX a process of its own, on Windows the folder's own handle, which
// deletes the folder when the system closes it.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when no folder could be made; `error` then says why.
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // A new name inside the folder, never handed out before.
    std::string next_file(const std::string& stem);

  private:
    void start_keeper();

    std::string path_;
    std::string error_;
    int files_ = 0;
#ifdef _WIN32
    void* held_open_ = nullptr;  // the folder's handle that deletes it when closed
#else
    int keeper_ = -1;  // the keeper's process number
    int keeper_pipe_ = -1;
#endif
};

}  // namespace quillon::cli::production
