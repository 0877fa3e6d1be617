/*
 * Runs the command-line tool with its output on a pseudo-terminal of a given size and collects
 * what it writes there. The constructor starts the child, finish() reads the terminal until the
 * child has ended, and the destructor kills a child that was not waited for.
 */
#include "tests/e2e/terminal_cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace quillon::e2e {

TerminalCliRun::TerminalCliRun(const QStringList& arguments, const QString& working_dir,
                               int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        return;
    }
    std::vector<std::string> texts{QUILLON_CLI_PATH};
    for (const QString& argument : arguments) {
        texts.push_back(argument.toStdString());
    }
    // The pointers are taken only after texts is complete, since a growing vector may move its
    // strings.
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const std::string dir = working_dir.toStdString();
    pid_ = ::fork();
    // In the child, input comes from /dev/null and both outputs go to the terminal. Status 127
    // tells that the folder or the program could not be used.
    if (pid_ == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(master_);
        if (::chdir(dir.c_str()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(slave);
}

TerminalCliRun::~TerminalCliRun() {
    // A negative exit code means the child has not been reaped; once it has, its pid may belong to
    // another process.
    if (pid_ > 0 && exit_code_ < 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

void TerminalCliRun::read_available(int wait_ms) {
    pollfd watched{master_, POLLIN, 0};
    if (::poll(&watched, 1, wait_ms) <= 0) {
        return;
    }
    char block[4096];
    const ssize_t count = ::read(master_, block, sizeof block);
    if (count > 0) {
        screen_.append(block, static_cast<std::size_t>(count));
    }
}

bool TerminalCliRun::finish(int timeout_ms) {
    if (pid_ <= 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Reading goes on while waiting, because a child that fills the terminal's buffer would block
    // and never end.
    while (std::chrono::steady_clock::now() < deadline) {
        read_available(50);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // What it wrote last is still in the terminal.
            for (int i = 0; i < 20; ++i) {
                read_available(10);
            }
            // A death by signal is told the way shells do: SIGKILL, 9, gives 137.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
    }
    return false;
}

}  // namespace quillon::e2e
