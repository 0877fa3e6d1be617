/*
 * Starts runs of this same program and carries their output and their end back to the caller
 * through handlers. start() makes three pipes, gives the run their write ends and keeps the read
 * ends in children_ under a new id. The rest happens in wait(), which must be called again and
 * again: it polls the read ends, passes on what has come, then reaps the runs that have ended. A
 * run counts as ended once its three pipes are closed and it has exited, so its last output comes
 * before its ended handler.
 */
#include "cli/production/posix_child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cli/run_events/run_events.h"

extern char** environ;

namespace quillon::cli::production {

namespace {

// The run's end of the event channel; the run finds the number in its environment.
constexpr int kChildEventsFd = 3;
// A run that has closed its pipes has ended, or will within moments.
constexpr int kReapPollMs = 10;
constexpr auto kTerminateGrace = std::chrono::seconds(2);
constexpr int kReadsPerPass = 16;

std::string failure(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Moves a descriptor above the standard ones and the channel's number, so that placing the
// ends in the run never overwrites one with another.
int high_fd(int fd) {
    // Takes the lowest free number from 10 up. The old descriptor is closed even when this fails,
    // so the caller is left with the result alone.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

struct Pipe {
    int read = -1;
    int write = -1;

    bool open() {
        int ends[2];
        // Without close-on-exec a later run would inherit these ends, and a write end held there
        // would keep the reader from ever seeing the end of the stream.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        read = high_fd(ends[0]);
        write = high_fd(ends[1]);
        return read >= 0 && write >= 0;
    }
    void close_read() {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void close_write() {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

// A run ended by a signal gets the shell's status: SIGKILL, signal 9, gives 137.
int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 1;
}

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// Signals all the runs first and then waits for them against one shared deadline, so several
// hanging runs take about the same two seconds as one. What is still going after that is killed.
// No handler is called here.
PosixChildProcesses::~PosixChildProcesses() {
    for (auto& [id, child] : children_) {
        ::kill(child.pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
    for (auto& [id, child] : children_) {
        int status = 0;
        while (::waitpid(child.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
        }
        for (int fd : child.fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
}

ChildProcesses::Started PosixChildProcesses::start(const std::vector<std::string>& arguments,
                                                   Handlers handlers) {
    std::array<Pipe, 3> pipes;
    const auto close_all = [&pipes] {
        for (Pipe& pipe : pipes) {
            pipe.close_read();
            pipe.close_write();
        }
    };
    for (Pipe& pipe : pipes) {
        if (!pipe.open()) {
            // Saved first, as the closing below may change errno.
            const int error = errno;
            close_all();
            return {-1, failure("cannot make a pipe", error)};
        }
    }
    // A run whose parent reads slowly drops an event rather than wait with the unit.
    set_nonblocking(pipes[static_cast<int>(ChildStream::events)].write);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 stays open across the exec while the high-numbered originals close, so
    // the run gets these streams at 1, 2 and 3 only.
    posix_spawn_file_actions_adddup2(&actions, pipes[static_cast<int>(ChildStream::out)].write,
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[static_cast<int>(ChildStream::err)].write,
                                     STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[static_cast<int>(ChildStream::events)].write,
                                     kChildEventsFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the terminal's Ctrl-C reaches this program alone, which passes it
    // on once; reaching both, it would count twice in the run and end it at once.
    posix_spawnattr_setpgroup(&attributes, 0);
    // A signal ignored in this program would stay ignored across the exec, so these are set back
    // to their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal mask is inherited too; an empty one lets the run receive signals blocked here.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_text{"quillon-cli"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must not grow after this, as that could move the
    // strings.
    for (std::string& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::string channel = std::string(kRunEventsVariable) + "=" + std::to_string(kChildEventsFd);
    std::string parent = std::string(kRunParentVariable) + "=" + std::to_string(::getpid());
    std::vector<char*> env;
    // Entries of these two names are left out, as this program may itself have been started with
    // them; the run must find just the values added below.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with(std::string(kRunEventsVariable) + "=") &&
            !variable.starts_with(std::string(kRunParentVariable) + "=")) {
            env.push_back(*entry);
        }
    }
    env.push_back(channel.data());
    env.push_back(parent.data());
    env.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int spawned =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        close_all();
        return {-1, failure("cannot start quillon-cli", spawned)};
    }

    Child child;
    child.pid = pid;
    child.handlers = std::move(handlers);
    for (int stream = 0; stream < 3; ++stream) {
        // While this program held a write end, the read end would never report the end of the
        // stream and the run would never be reaped.
        pipes[stream].close_write();
        // Lets read_from() read until nothing is left without blocking.
        set_nonblocking(pipes[stream].read);
        child.fds[stream] = pipes[stream].read;
    }
    // Ids are counted up and not used again, so a late interrupt() or terminate() for a run
    // already gone finds nothing.
    const Id id = next_id_++;
    children_.emplace(id, std::move(child));
    return {id, {}};
}

void PosixChildProcesses::interrupt(Id id) {
    if (const auto found = children_.find(id); found != children_.end()) {
        ::kill(found->second.pid, SIGINT);
    }
}

void PosixChildProcesses::terminate(Id id) {
    if (const auto found = children_.find(id); found != children_.end()) {
        ::kill(found->second.pid, SIGTERM);
    }
}

void PosixChildProcesses::wait(int max_ms) {
    std::vector<pollfd> watched;
    std::vector<std::pair<Id, int>> owners;
    bool pipes_all_closed_somewhere = false;
    for (const auto& [id, child] : children_) {
        bool any_open = false;
        for (int stream = 0; stream < 3; ++stream) {
            if (child.fds[stream] >= 0) {
                watched.push_back({child.fds[stream], POLLIN, 0});
                owners.emplace_back(id, stream);
                any_open = true;
            }
        }
        pipes_all_closed_somewhere = pipes_all_closed_somewhere || !any_open;
    }
    // A run with all its pipes closed has nothing left to poll, so its exit would not wake the
    // call; the short timeout has reap_ended() look again soon.
    const int timeout = pipes_all_closed_somewhere ? std::min(max_ms, kReapPollMs) : max_ms;
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready > 0) {
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // A hang-up or an error is reported without being asked for; read_from() then meets it
            // and closes the pipe.
            if (watched[i].revents != 0) {
                const auto found = children_.find(owners[i].first);
                if (found != children_.end()) {
                    read_from(found->second, owners[i].second);
                }
            }
        }
    }
    // Done after a timeout or an interrupted poll as well, since a run may exit without any pipe
    // becoming ready.
    reap_ended();
}

void PosixChildProcesses::read_from(Child& child, int stream) {
    std::array<char, 65536> block{};
    // A run that writes without pause must not keep the others waiting: the rest is read at
    // the next pass.
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        // At most 16 reads of 64 KiB, so 1 MiB, for a stream in one pass.
        const ssize_t count = ::read(child.fds[stream], block.data(), block.size());
        if (count > 0) {
            child.handlers.output(static_cast<ChildStream>(stream),
                                  std::string_view(block.data(), static_cast<std::size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the stream. EAGAIN means empty for now and keeps the pipe open; any
        // other error closes it as the end does.
        if (count == 0 || errno != EAGAIN) {
            ::close(child.fds[stream]);
            child.fds[stream] = -1;
        }
        return;
    }
}

void PosixChildProcesses::reap_ended() {
    std::vector<std::pair<Id, int>> ended;
    for (const auto& [id, child] : children_) {
        // An open pipe may still hold output, so the run is not reaped yet even if it has exited.
        if (child.fds[0] >= 0 || child.fds[1] >= 0 || child.fds[2] >= 0) {
            continue;
        }
        int status = 0;
        // Zero means still running; the run stays in the map for the next pass.
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
            ended.emplace_back(id, exit_status_of(status));
        }
    }
    // Taken out before the handlers run: a handler may start the next run.
    for (const auto& [id, status] : ended) {
        // Moved out because the erase destroys the child; when ended() is called, running() no
        // longer counts this run.
        Handlers handlers = std::move(children_.at(id).handlers);
        children_.erase(id);
        handlers.ended(status);
    }
}

std::unique_ptr<ChildProcesses> system_child_processes() {
    return std::make_unique<PosixChildProcesses>();
}

}  // namespace quillon::cli::production
