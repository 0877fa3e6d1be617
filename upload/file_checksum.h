#pragma once

#include <cstdint>
#include <limits>

#include "platform/operator.h"
#include "upload/upload_parameters.h"

namespace quillon::upload {

// The largest file the upload header can announce: its size is a signed 32-bit number.
inline constexpr std::uint64_t kLargestFileSize = std::numeric_limits<std::int32_t>::max();

// Sets file_size and file_checksum (the byte sum modulo 65536) from the file at file_path.
// 1 on success. 0 when the file cannot be opened, fails to read before its end or is larger
// than the header can announce: the operator is told why (the text is left in message_text)
// and file_size and file_checksum keep their old values.
int get_file_checksum(UploadParameters& parameters, platform::Operator& op);

}  // namespace quillon::upload
