#pragma once

#include <QFile>
#include <cstdint>
#include <span>
#include <string>

namespace quillon::sim::server {

// Appends every byte the tool sends to a file, as it arrives, so that a test can compare
// what the unit received with what the tool meant to send.
class ByteRecorder {
  public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit ByteRecorder(const std::string& path);

    void append(std::span<const std::uint8_t> bytes);

  private:
    QFile file_;
};

}  // namespace quillon::sim::server
