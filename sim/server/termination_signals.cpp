/*
 * Carries SIGINT and SIGTERM out of signal context: the handler writes a byte to a pipe, and a
 * notifier on the read end calls on_signal from the event loop. The write end sits in a global
 * because a signal handler gets no object. Pipe and notifier exist before the handlers are
 * installed.
 */
#include "sim/server/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillon::sim::server {

namespace {

volatile std::sig_atomic_t g_write_end = -1;

void on_termination_signal(int) {
    const char byte = 1;
    // Nothing can be done in a signal handler when the pipe is full: a byte is there already.
    [[maybe_unused]] const ssize_t written = ::write(g_write_end, &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    g_write_end = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                     [this, on_signal = std::move(on_signal)] {
                         char bytes[16];
                         // O_NONBLOCK makes a read from the empty pipe fail, which ends this loop;
                         // signals that piled up become one call.
                         while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
                         }
                         on_signal();
                     });
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // The default actions come back first, so that no later signal runs the handler while the pipe
    // is taken down.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_write_end = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace quillon::sim::server
