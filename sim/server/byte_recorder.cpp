#include "sim/server/byte_recorder.h"

#include <iostream>
#include <stdexcept>

namespace quillon::sim::server {

ByteRecorder::ByteRecorder(const std::string& path) : file_(QString::fromStdString(path)) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw std::runtime_error("cannot open " + path + ": " + file_.errorString().toStdString());
    }
}

void ByteRecorder::append(std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    // Flushed at once: a reader looks at the file while the server runs.
    if (file_.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file_.flush()) {
        std::cerr << "recording failed: " << file_.errorString().toStdString() << "\n";
    }
}

}  // namespace quillon::sim::server
