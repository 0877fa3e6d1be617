/*
 * Formats a file's announcement from the upload parameters and scales the later prompt wait by
 * file size; neither function keeps state.
 */
#include "upload/transfer_header.h"

#include <array>
#include <charconv>

namespace quillon::upload {

std::string upload_header(std::string_view load_command, const UploadParameters& parameters) {
    // A 32-bit checksum needs at most eight hex digits, so the conversion always fits; to_chars
    // writes no terminator, hence the append up to end.
    std::array<char, 16> hex{};
    const auto end =
        std::to_chars(hex.data(), hex.data() + hex.size(), parameters.file_checksum, 16).ptr;
    std::string header(load_command);
    header += ' ';
    header += parameters.load_address;
    header += ' ';
    header += std::to_string(parameters.file_size);
    header += ' ';
    header.append(hex.data(), end);
    header += ' ';
    header += parameters.version_text;
    header += '\r';
    return header;
}

// 50000 bytes give 285.5 + 1000, cut to 1285; an empty file still gets 1000.
int prompt_wait_after_upload(std::int32_t file_size) {
    // Truncated toward zero, as the unit's timing has always been figured.
    return static_cast<int>(static_cast<double>(file_size) * 0.00571 + 1000.0);
}

}  // namespace quillon::upload
