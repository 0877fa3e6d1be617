#include "tests/e2e/cli_process.h"

#include <QFile>
#include <QProcess>

namespace quillon::e2e {

CliResult run_cli(const QStringList& arguments, const QString& working_dir, int timeout_ms,
                  const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(working_dir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QUILLON_CLI_PATH, arguments);
    CliResult result;
    if (!process.waitForStarted(5000)) {
        return result;
    }
    result.finished = process.waitForFinished(timeout_ms);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

QString write_file(const QString& dir, const QString& name, const std::string& text) {
    const QString path = dir + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

}  // namespace quillon::e2e
