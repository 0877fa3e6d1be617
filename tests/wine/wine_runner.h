#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

#include "tests/wine/wine_prefix.h"

namespace quillon::wine {

struct RunResult {
    int exit_code = -1;
    bool finished = false;  // false when it had to be killed at the time limit
    std::string out;
    std::string err;
};

// A program of the build machine, or a Windows program of the test run's Wine prefix, started
// in the background with standard input closed.
class ProgramRun {
  public:
    ProgramRun(const QString& program, const QStringList& arguments, const QString& working_dir,
               const QProcessEnvironment& environment);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Sends SIGINT; Wine hands it to a Windows program as a console Ctrl-C.
    void interrupt();
    // SIGKILL: as a Windows program killed outright, with no chance to clean up.
    void kill();
    // Waits at most `timeout_ms` for it to end, and kills it when the time is up.
    RunResult finish(int timeout_ms);

  private:
    QProcess process_;
    bool started_ = false;
};

// The Wine prefix of this test run, made by the first test that asks (its problem() says why
// when Wine could not make it).
WinePrefix& test_prefix();
void drop_test_prefix();

// quillon-cli.exe in the test run's prefix (its path comes from QUILLON_WINDOWS_CLI).
QString windows_cli();

}  // namespace quillon::wine
