#include "upload/file_sum.h"

#include <cerrno>
#include <cstddef>
#include <vector>

namespace quillon::upload {
namespace {

// Large reads keep the number of system calls negligible next to the summing.
constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

// 256 bytes of at most 255 each fit a 16-bit sum; a fixed-length inner loop on a narrow
// accumulator is what the compiler vectorises best even at -O2.
constexpr std::size_t kLaneChunk = 256;

}  // namespace

std::uint64_t sum_of_bytes(std::span<const unsigned char> bytes) {
    std::uint64_t sum = 0;
    std::size_t at = 0;
    const unsigned char* data = bytes.data();
    for (; at + kLaneChunk <= bytes.size(); at += kLaneChunk) {
        std::uint16_t chunk_sum = 0;
        for (std::size_t i = 0; i < kLaneChunk; ++i) {
            chunk_sum = static_cast<std::uint16_t>(chunk_sum + data[at + i]);
        }
        sum += chunk_sum;
    }
    for (; at < bytes.size(); ++at) {
        sum += data[at];
    }
    return sum;
}

FileSum sum_file(std::FILE* file, std::uint64_t max_size) {
    FileSum result;
    std::vector<unsigned char> block(kReadBlockSize);
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (std::ferror(file) != 0) {
            result.outcome = FileSum::Outcome::read_error;
            result.error_number = errno;
            return result;
        }
        result.size += got;
        if (result.size > max_size) {
            result.outcome = FileSum::Outcome::too_large;
            return result;
        }
        result.sum += sum_of_bytes(std::span(block.data(), got));
        if (got < block.size()) {
            // Short without an error: fread only stops short at the end of the file.
            return result;
        }
    }
}

}  // namespace quillon::upload
