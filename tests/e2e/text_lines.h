#pragma once

#include <QFile>
#include <QString>
#include <string>
#include <vector>

namespace quillon::e2e {

// A whole file's bytes; empty when it cannot be read (not yet written, say).
inline std::string read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The lines of an output or a log, without their line ends; a last line without one counts.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace quillon::e2e
