#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <string>

namespace quillon::e2e {

struct CliResult {
    int exit_code = -1;
    bool finished = false;  // false when it had to be killed at the time limit
    std::string out;
    std::string err;
};

// Runs quillon-cli with `arguments` in `working_dir`, standard input closed, and waits at most
// `timeout_ms` for it to end.
CliResult run_cli(
    const QStringList& arguments, const QString& working_dir, int timeout_ms,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Writes `text` to `name` in `dir` and answers its path.
QString write_file(const QString& dir, const QString& name, const std::string& text);

}  // namespace quillon::e2e
