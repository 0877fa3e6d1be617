/*
 * Writes uploads to numbered files in one folder and returns a report line for the caller. store
 * builds the name from a counter, writes through QSaveFile and adds what describe says. Failures
 * to write come back as text, whereas a folder that cannot be created throws.
 */
#include "sim/server/file_store.h"

#include <QSaveFile>
#include <cstdio>
#include <stdexcept>

namespace quillon::sim::server {

namespace {

std::string hex4(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

FileStore::FileStore(const std::string& dir) : dir_(QString::fromStdString(dir)) {
    if (!dir_.mkpath(".")) {
        throw std::runtime_error("cannot create the folder " + dir);
    }
}

std::string FileStore::store(const StoredFile& file) {
    // The number is used up even when writing fails, and counting starts at 1 for each FileStore,
    // so an existing file-1.bin is replaced.
    const std::string name = "file-" + std::to_string(next_number_++) + ".bin";
    // A reader never sees half a file: the bytes go to a temporary that replaces the name.
    QSaveFile out(dir_.filePath(QString::fromStdString(name)));
    const auto size = static_cast<qint64>(file.data.size());
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(file.data.data()), size) != size || !out.commit()) {
        return "store failed: " + name + ": " + out.errorString().toStdString();
    }
    return "stored " + name + " " + describe(file);
}

std::string FileStore::describe(const StoredFile& file) {
    return "size=" + std::to_string(file.data.size()) + " checksum=" + hex4(file.checksum) +
           " announced_checksum=" + hex4(file.announced_checksum) +
           " address=" + file.load_address + " version=" + file.version +
           (file.checksum_ok() ? " ok" : " CHECKSUM-MISMATCH");
}

}  // namespace quillon::sim::server
