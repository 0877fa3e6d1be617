#pragma once

#include <QDir>
#include <string>

#include "sim/unit_model.h"

namespace quillon::sim::server {

// Keeps the files the tool uploads, as file-1.bin, file-2.bin, ... in one folder, so that a
// run can be checked byte for byte afterwards.
class FileStore {
  public:
    // Creates the folder when it is missing. Throws std::runtime_error when it cannot.
    explicit FileStore(const std::string& dir);

    // Writes the file whole or not at all, and answers the line that reports it.
    std::string store(const StoredFile& file);

    // What the unit made of an upload: its size, checksums, address, version and verdict.
    static std::string describe(const StoredFile& file);

  private:
    QDir dir_;
    int next_number_ = 1;
};

}  // namespace quillon::sim::server
