#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace quillon::upload {

// How much of the file one read takes: small enough that the block is still in the core's
// cache when it is summed, large enough that the calls cost nothing beside the copying.
inline constexpr std::size_t kFileReadBlockSize = std::size_t{256} << 10;

// The sum of the byte values, each taken as 0 to 255. Firmware files run to many
// megabytes and the operator waits for this before every load.
std::uint64_t sum_of_bytes(std::span<const unsigned char> bytes);

struct FileSum {
    enum class Outcome {
        complete,
        // The stream reported an error before its end; what was read is not the file.
        read_error,
        // The file holds more than the largest size allowed; reading stopped there.
        too_large,
    };
    Outcome outcome = Outcome::complete;
    std::uint64_t size = 0;
    std::uint64_t sum = 0;
    // errno as the failing read left it; 0 when the platform gave none.
    int error_number = 0;
};

// Reads `file` from where it stands to its end in blocks of kFileReadBlockSize and sums its
// bytes.
FileSum sum_file(std::FILE* file, std::uint64_t max_size);

}  // namespace quillon::upload
