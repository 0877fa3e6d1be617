#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "upload/file_load.h"

namespace quillon::upload {

// What the script's load commands and "Send File" tell the transfer about the next file.
// The values live as long as the program and are kept between uploads.
struct UploadParameters {
    // The longest texts the fields have always held; whoever fills a field checks them.
    static constexpr std::size_t kFilePathMax = 299;
    static constexpr std::size_t kLoadAddressMax = 49;
    static constexpr std::size_t kVersionTextMax = 89;

    std::string file_path;
    // Sent to the unit as text and never interpreted here.
    std::string load_address;
    // The version stamp of the upload header, or the file's date text.
    std::string version_text;
    std::int32_t file_size = 0;
    // A 16-bit value: the sum of the file's bytes modulo 65536.
    std::uint32_t file_checksum = 0;
    int upload_pause_ms = 4000;
    // 0 keeps the operator from typing to the unit while the data goes out.
    char upload_terminal_on = 1;
    bool prompt_after_upload = false;
    // 0 only while an upload is sending, so that closing the window asks first.
    bool upload_done = true;
    // The error message being composed before it is shown.
    std::string message_text;

    // The load these values describe.
    FileLoad file_load() const {
        return {.file_path = file_path,
                .load_address = load_address,
                .version_text = version_text,
                .file_size = file_size,
                .file_checksum = file_checksum,
                .pause_ms = upload_pause_ms,
                .terminal_open = upload_terminal_on != 0,
                .prompt_after = prompt_after_upload};
    }
};

}  // namespace quillon::upload
