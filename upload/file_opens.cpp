/*
 * Answers by really opening the file in binary mode and closing it at once, keeping no handle.
 */
#include "upload/file_opens.h"

#include <cstdio>

namespace quillon::upload {

bool file_opens(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace quillon::upload
