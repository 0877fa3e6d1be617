#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cstddef>
#include <random>
#include <string>

namespace quillon::wine {

// The unit's version asked, then firmware.bin from the working folder loaded.
inline constexpr const char* kQueryAndLoad =
    "_TC \"^M\"\n"
    "_QC \"VER\"\n"
    "_LP 1\n"
    "_LF firmware.bin\n"
    "_LA 1000\n"
    "_LV v1.02\n"
    "_LD\n";

// What a file holds, or nothing when it cannot be read.
inline std::string file_contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string{};
}

inline void write_file(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// A file image of every byte value, prompt characters, CR and LF among them; the same for the
// same seed.
inline std::string random_image(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string image(size, '\0');
    for (char& byte : image) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return image;
}

}  // namespace quillon::wine
