#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "upload/upload_parameters.h"

namespace quillon::upload {

// The line that announces a file to the unit: load command, load address, size in decimal,
// checksum in lower-case hexadecimal and version text, one blank apart, ended by a CR alone.
// For example "LF 1000 5000 3a7f V1.02\r".
std::string upload_header(std::string_view load_command, const UploadParameters& parameters);

// How long the unit is given after the data before it is asked for its prompt: it grows with
// the file, since the unit writes the file into its flash before it answers again. Used first
// as milliseconds, then as ticks.
int prompt_wait_after_upload(std::int32_t file_size);

}  // namespace quillon::upload
