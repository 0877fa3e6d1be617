/*
 * Turns the first SIGINT into a stop request to the tool in running_tool, and ends the process on
 * a second one or when no tool is set.
 */
#include "cli/interrupt_signal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace quillon::cli {

namespace {

std::atomic<app::Tool*> running_tool{nullptr};
volatile std::sig_atomic_t interrupts = 0;

extern "C" void on_interrupt(int) {
    interrupts = interrupts + 1;
    app::Tool* tool = running_tool.load();
    if (interrupts > 1 || tool == nullptr) {
        _exit(130);
    }
    tool->request_stop();
    static constexpr char kNote[] = "\nstopping after the current line (Ctrl-C again to quit)\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

StopScriptOnInterrupt::StopScriptOnInterrupt(app::Tool& tool) {
    interrupts = 0;
    // Stored before the handler is installed, so its first call finds the tool.
    running_tool.store(&tool);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

StopScriptOnInterrupt::~StopScriptOnInterrupt() {
    // The handler stays installed; with no tool set, it exits with 130.
    running_tool.store(nullptr);
}

}  // namespace quillon::cli
