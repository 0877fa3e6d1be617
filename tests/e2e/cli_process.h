#pragma once

#include <QProcess>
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

// quillon-cli started in the background, standard input closed, for a test that acts on the
// unit while the script runs.
class CliRun {
  public:
    CliRun(const QStringList& arguments, const QString& working_dir,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~CliRun();
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;

    // Sends SIGINT, as Ctrl-C on its terminal would.
    void interrupt();
    // Sends any signal: SIGTERM as a service manager stops it, SIGKILL as kill -9.
    void send_signal(int signal_number);
    // Waits at most `timeout_ms` for it to end, and kills it when the time is up.
    CliResult finish(int timeout_ms);

  private:
    QProcess process_;
    bool started_ = false;
};

// Runs quillon-cli with `arguments` in `working_dir`, standard input closed, and waits at most
// `timeout_ms` for it to end.
CliResult run_cli(
    const QStringList& arguments, const QString& working_dir, int timeout_ms,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Writes `text` to `name` in `dir` and answers its path.
QString write_file(const QString& dir, const QString& name, const std::string& text);

}  // namespace quillon::e2e
