/*
 * Computes SHA-256 digests of bytes in memory or of a file read piece by piece. Input collects in
 * a block buffer, and each full block is folded into the eight state words; the final step pads
 * through the same path and prints the state. A digest object serves for one message: finishing it
 * changes its state, so neither more input nor a second finish gives a meaningful result.
 */
#include "cli/sha256.h"

#include "upload/data_file.h"

namespace quillon::cli {

namespace {

constexpr std::array<std::uint32_t, 64> kRounds{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must lie between 1 and 31, since 0 would shift by the full 32 bits, which is undefined.
// The calls below use 2 to 25.
constexpr std::uint32_t rotate_right(std::uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::add(std::string_view bytes) {
    length_ += bytes.size();
    for (const char byte : bytes) {
        block_[filled_++] = static_cast<std::uint8_t>(byte);
        if (filled_ == block_.size()) {
            compress(block_.data());
            filled_ = 0;
        }
    }
}

std::string Sha256::hex() {
    // Taken before the padding, because add() counts padding bytes into length_ too.
    const std::uint64_t bits = length_ * 8;
    const char one = static_cast<char>(0x80);
    add(std::string_view(&one, 1));
    // Leaves exactly eight bytes for the length. "abc" fills 3 bytes, the 0x80 makes 4, and 52
    // zeros lead to 56. A message of 56 bytes stands at 57 after the 0x80, so the zeros run
    // through the end of that block, which is compressed, and on to 56 in the next.
    while (filled_ != 56) {
        const char zero = 0;
        add(std::string_view(&zero, 1));
    }
    // The length goes in highest byte first. Its eighth byte fills the block, so add() compresses
    // it and state_ is final before it is printed.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((bits >> shift) & 0xFF);
        add(std::string_view(&byte, 1));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint32_t word : state_) {
        // Goes from the top four bits down and keeps leading zeros, so the text always has 64
        // digits.
        for (int shift = 28; shift >= 0; shift -= 4) {
            text += kHex[(word >> shift) & 0xF];
        }
    }
    return text;
}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> schedule{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are read highest byte first: 61 62 63 80 becomes 0x61626380. Without the casts a
        // byte from 0x80 up would be shifted into the sign bit of an int.
        schedule[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
                      static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
                      static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
                      static_cast<std::uint32_t>(block[4 * i + 3]);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotate_right(schedule[i - 15], 7) ^
                                 rotate_right(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
        const std::uint32_t s1 = rotate_right(schedule[i - 2], 17) ^
                                 rotate_right(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 =
            rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + kRounds[i] + schedule[i];
        const std::uint32_t s0 =
            rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + majority;
        // The whole list is worked out from the old values before v is assigned, so no word is
        // overwritten while still needed. Sums wrap modulo 2^32, as the algorithm requires.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i) {
        state_[i] += v[i];
    }
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.add(bytes);
    return digest.hex();
}

std::optional<std::string> sha256_of_file(const std::string& path) {
    // Only a regular file: a FIFO would block the run until a writer came, or give its bytes
    // to the digest instead of to the reader they were meant for.
    const upload::FileHandle file = upload::open_regular_file(path);
    if (!file) {
        return std::nullopt;
    }
    Sha256 digest;
    char block[65536];
    std::size_t got = 0;
    // Reads may come back short; add() accepts pieces of any size, and where they are cut does not
    // change the digest.
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        digest.add(std::string_view(block, got));
    }
    // fread gives 0 both at the end and on an error. Without this test, a file that failed halfway
    // would get the digest of its first part. An empty file is no error and gets the digest of no
    // bytes.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return digest.hex();
}

}  // namespace quillon::cli
