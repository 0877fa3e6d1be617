#include "upload/file_sum.h"

#include <cerrno>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon::upload {
namespace {

#if defined(__SSE2__)

// psadbw adds eight bytes into a 64-bit lane in one instruction, twice as fast as widening
// the bytes to 16 bits, and the compiler does not find it by itself. Two accumulators keep
// two of them in flight. A 64-bit lane cannot overflow: a file is at most 2^31 bytes.
std::uint64_t sum_in_vectors(const unsigned char* data, std::size_t& at, std::size_t size) {
    constexpr std::size_t kStep = 2 * sizeof(__m128i);
    const __m128i zero = _mm_setzero_si128();
    __m128i first = zero;
    __m128i second = zero;
    for (; at + kStep <= size; at += kStep) {
        const auto* lanes = reinterpret_cast<const __m128i*>(data + at);
        first = _mm_add_epi64(first, _mm_sad_epu8(_mm_loadu_si128(lanes), zero));
        second = _mm_add_epi64(second, _mm_sad_epu8(_mm_loadu_si128(lanes + 1), zero));
    }
    alignas(16) std::uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), _mm_add_epi64(first, second));
    return halves[0] + halves[1];
}

#else

// 256 bytes of at most 255 each fit a 16-bit sum; a fixed-length inner loop on a narrow
// accumulator is what a compiler vectorises best.
std::uint64_t sum_in_vectors(const unsigned char* data, std::size_t& at, std::size_t size) {
    constexpr std::size_t kLaneChunk = 256;
    std::uint64_t sum = 0;
    for (; at + kLaneChunk <= size; at += kLaneChunk) {
        std::uint16_t chunk_sum = 0;
        for (std::size_t i = 0; i < kLaneChunk; ++i) {
            chunk_sum = static_cast<std::uint16_t>(chunk_sum + data[at + i]);
        }
        sum += chunk_sum;
    }
    return sum;
}

#endif

}  // namespace

std::uint64_t sum_of_bytes(std::span<const unsigned char> bytes) {
    std::size_t at = 0;
    std::uint64_t sum = sum_in_vectors(bytes.data(), at, bytes.size());
    for (; at < bytes.size(); ++at) {
        sum += bytes[at];
    }
    return sum;
}

FileSum sum_file(std::FILE* file, std::uint64_t max_size) {
    FileSum result;
    std::vector<unsigned char> block(kFileReadBlockSize);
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
