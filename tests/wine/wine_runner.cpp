/*
 * Runs a program as a child process and collects its exit code and output, and holds the one Wine
 * prefix that the test run shares. The constructor waits for the start, finish() for the end, and
 * the destructor kills what is still running.
 */
#include "tests/wine/wine_runner.h"

#include <signal.h>

#include <memory>

namespace quillon::wine {

ProgramRun::ProgramRun(const QString& program, const QStringList& arguments,
                       const QString& working_dir, const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(working_dir);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    started_ = process_.waitForStarted(10000);
}

ProgramRun::~ProgramRun() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void ProgramRun::interrupt() {
    // With no process, processId() is 0, and a signal to pid 0 would go to the test's own process
    // group.
    if (process_.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    }
}

void ProgramRun::kill() {
    if (process_.state() == QProcess::Running) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    }
}

RunResult ProgramRun::finish(int timeout_ms) {
    RunResult result;
    if (!started_) {
        return result;
    }
    result.finished = process_.waitForFinished(timeout_ms);
    if (!result.finished) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // A program ended by a signal has no exit code, so it gives -1, while its output up to then is
    // still returned.
    result.exit_code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    result.out = process_.readAllStandardOutput().toStdString();
    result.err = process_.readAllStandardError().toStdString();
    return result;
}

namespace {
std::unique_ptr<WinePrefix>& prefix_slot() {
    static std::unique_ptr<WinePrefix> prefix;
    return prefix;
}
}  // namespace

WinePrefix& test_prefix() {
    std::unique_ptr<WinePrefix>& prefix = prefix_slot();
    if (!prefix) {
        prefix = std::make_unique<WinePrefix>();
    }
    return *prefix;
}

// Left to the static, the prefix would be destroyed only after main had returned and its
// QCoreApplication was gone.
void drop_test_prefix() {
    prefix_slot().reset();
}

QString windows_cli() {
    return qEnvironmentVariable("QUILLON_WINDOWS_CLI");
}

}  // namespace quillon::wine
