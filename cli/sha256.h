#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::cli {

// SHA-256 (FIPS 180-4), for the record of what was loaded: the same on every system the tool
// is built for, without a library of its own to carry into the Windows build.
class Sha256 {
  public:
    Sha256();
    void add(std::string_view bytes);
    // The digest in lower-case hexadecimal; the object is used up.
    std::string hex();

  private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

std::string sha256_hex(std::string_view bytes);
// The digest of a regular file's bytes; nothing when it cannot be read or is no regular file.
std::optional<std::string> sha256_of_file(const std::string& path);

}  // namespace quillon::cli
