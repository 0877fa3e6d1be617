#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <string>

namespace quillon::e2e {

// quillon-cli with its standard output and error on a pseudo-terminal of a given size, as an
// operator sees it: everything it draws is read from the terminal's other side. Ended when
// the object goes.
class TerminalCliRun {
  public:
    TerminalCliRun(const QStringList& arguments, const QString& working_dir, int columns, int rows);
    ~TerminalCliRun();
    TerminalCliRun(const TerminalCliRun&) = delete;
    TerminalCliRun& operator=(const TerminalCliRun&) = delete;

    // Reads what it draws until it ends, for at most `timeout_ms`; answers whether it ended.
    bool finish(int timeout_ms);
    int exit_code() const { return exit_code_; }
    // Every byte it wrote to the terminal.
    const std::string& screen() const { return screen_; }

  private:
    void read_available(int wait_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int exit_code_ = -1;
    std::string screen_;
};

}  // namespace quillon::e2e
