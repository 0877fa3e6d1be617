#pragma once

#include <string>

namespace quillon::upload {

// Whether `path` can be opened for reading as bytes now. A path with a zero byte in it never
// can: the system would open a shorter path instead.
bool file_opens(const std::string& path);

}  // namespace quillon::upload
