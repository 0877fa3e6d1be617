/*
 * Runs the quillon-cli program as a child process and collects its exit status and both output
 * streams. A CliRun starts the program in its constructor, may be sent signals while it runs, and
 * is ended by finish(), which waits and gathers the result; run_cli does all of this in one call.
 * The destructor kills a program that is still running, so none outlives its test.
 */
#include "tests/e2e/cli_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <iostream>

namespace quillon::e2e {

// Blocks for up to five seconds until the program has started and keeps the outcome for finish().
// The null device as standard input makes a read from it meet end of file instead of waiting for a
// keyboard.
CliRun::CliRun(const QStringList& arguments, const QString& working_dir,
               const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(working_dir);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(QUILLON_CLI_PATH, arguments);
    started_ = process_.waitForStarted(5000);
}

CliRun::~CliRun() {
    // A test that failed before finish() leaves no program behind, and shows what it said.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
        if (::testing::Test::HasFailure()) {
            std::cerr << "quillon-cli, killed at the test's end, said:\n"
                      << process_.readAllStandardOutput().toStdString()
                      << process_.readAllStandardError().toStdString() << "\n";
        }
    }
}

void CliRun::interrupt() {
    send_signal(SIGINT);
}

void CliRun::send_signal(int signal_number) {
    // A process that is not running has the id 0, and kill() with 0 would signal the test's own
    // process group.
    if (process_.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(process_.processId()), signal_number);
    }
}

CliResult CliRun::finish(int timeout_ms) {
    CliResult result;
    // A program that never started yields the defaults: exit code -1 and not finished.
    if (!started_) {
        return result;
    }
    result.finished = process_.waitForFinished(timeout_ms);
    if (!result.finished) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    // A program ended by a signal has no exit code of its own and reports -1, as does one killed
    // here at the time limit. Its output up to then is still collected.
    result.exit_code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    result.out = process_.readAllStandardOutput().toStdString();
    result.err = process_.readAllStandardError().toStdString();
    return result;
}

CliResult run_cli(const QStringList& arguments, const QString& working_dir, int timeout_ms,
                  const QProcessEnvironment& environment) {
    return CliRun(arguments, working_dir, environment).finish(timeout_ms);
}

QString write_file(const QString& dir, const QString& name, const std::string& text) {
    const QString path = dir + "/" + name;
    // Opened without text mode, so line ends reach the file exactly as given.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

}  // namespace quillon::e2e
