#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace quillon::e2e {

// quillon-unit-sim as a child process for one test: started in a folder of its own with the
// given options and a recording of what it receives, its first line read, its log collected. It is
// ended when the object goes.
class UnitSimProcess {
  public:
    explicit UnitSimProcess(const QStringList& arguments);
    ~UnitSimProcess();
    UnitSimProcess(const UnitSimProcess&) = delete;
    UnitSimProcess& operator=(const UnitSimProcess&) = delete;

    // Whether it runs and has printed its first line.
    bool started() const { return !first_line_.empty(); }
    // The device path (--pty) or "listening 127.0.0.1:PORT" (--tcp).
    const std::string& first_line() const { return first_line_; }
    // The port of "listening 127.0.0.1:PORT", or 0.
    int tcp_port() const;

    // Everything the unit has received so far.
    std::string recorded() const;
    bool wait_for_recorded(const std::string& bytes, int timeout_ms) const;
    // The folder it runs in.
    QString scratch_dir() const { return scratch_.path(); }

    // Everything it wrote on stderr so far.
    const std::string& log();
    bool wait_for_log(const std::string& text, int timeout_ms);

    void send_signal(int signal_number);
    bool wait_for_exit(int timeout_ms);
    int exit_code() const { return process_.exitCode(); }
    bool exited_normally() const { return process_.exitStatus() == QProcess::NormalExit; }

  private:
    QTemporaryDir scratch_;
    QProcess process_;
    std::string first_line_;
    std::string log_;
};

}  // namespace quillon::e2e
