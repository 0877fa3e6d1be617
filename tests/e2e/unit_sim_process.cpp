/*
 * Runs the simulator as a child process and lets a test watch it through three channels: its first
 * output line, its stderr and the file it records to. The constructor blocks until that line
 * arrives or the start fails, so a test checks started() before using the port. The waits poll the
 * same accessors that tests read directly.
 */
#include "tests/e2e/unit_sim_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <iostream>

#include "tests/e2e/event_wait.h"

namespace quillon::e2e {

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kEndTimeoutMs = 2000;
constexpr const char* kListening = "listening 127.0.0.1:";
constexpr const char* kRecordFile = "received.bin";
}  // namespace

// The caller's options come last, so a test can give its own --idle-exit after the default 30.
UnitSimProcess::UnitSimProcess(const QStringList& arguments) {
    // Relative paths among the options (--store) land in the test's own folder.
    process_.setWorkingDirectory(scratch_.path());
    // Every test bounds its own run; this bounds a server that a crashed test leaves behind.
    process_.start(
        QUILLON_UNIT_SIM_PATH,
        QStringList{"--idle-exit", "30", "--record", scratch_.filePath(kRecordFile)} + arguments);
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // A child that dies early ends the wait at once; first_line_ then stays empty and started()
    // answers false.
    while (!process_.canReadLine() && clock.elapsed() < kStartTimeoutMs &&
           process_.state() == QProcess::Running) {
        process_.waitForReadyRead(50);
    }
    if (process_.canReadLine()) {
        first_line_ = process_.readLine().trimmed().toStdString();
    }
}

UnitSimProcess::~UnitSimProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kEndTimeoutMs)) {
            process_.kill();
            process_.waitForFinished(kEndTimeoutMs);
        }
    }
    if (::testing::Test::HasFailure()) {
        std::cerr << "quillon-unit-sim said:\n" << log() << "\n";
    }
}

int UnitSimProcess::tcp_port() const {
    const std::string prefix = kListening;
    if (!first_line_.starts_with(prefix)) {
        return 0;
    }
    return std::stoi(first_line_.substr(prefix.size()));
}

std::string UnitSimProcess::recorded() const {
    QFile file(scratch_.filePath(kRecordFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The whole recording must equal `bytes`, so one byte too many fails as surely as one missing.
bool UnitSimProcess::wait_for_recorded(const std::string& bytes, int timeout_ms) const {
    return wait_until([&] { return recorded() == bytes; }, timeout_ms);
}

const std::string& UnitSimProcess::log() {
    // Each read drains what QProcess has buffered, so log_ must accumulate it for later searches.
    log_ += process_.readAllStandardError().toStdString();
    return log_;
}

bool UnitSimProcess::wait_for_log(const std::string& text, int timeout_ms) {
    return wait_until([&] { return log().find(text) != std::string::npos; }, timeout_ms);
}

void UnitSimProcess::send_signal(int signal_number) {
    ::kill(static_cast<pid_t>(process_.processId()), signal_number);
}

bool UnitSimProcess::wait_for_exit(int timeout_ms) {
    return wait_until([&] { return process_.state() == QProcess::NotRunning; }, timeout_ms);
}

}  // namespace quillon::e2e
