#include "cli/interrupt_signal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace quillon::cli {

namespace {

std::atomic<script::ScriptEngine*> running_engine{nullptr};
volatile std::sig_atomic_t interrupts = 0;

extern "C" void on_interrupt(int) {
    interrupts = interrupts + 1;
    script::ScriptEngine* engine = running_engine.load();
    if (interrupts > 1 || engine == nullptr) {
        _exit(130);
    }
    engine->request_stop();
    static constexpr char kNote[] = "\nstopping after the current line (Ctrl-C again to quit)\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

StopScriptOnInterrupt::StopScriptOnInterrupt(script::ScriptEngine& engine) {
    interrupts = 0;
    running_engine.store(&engine);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

StopScriptOnInterrupt::~StopScriptOnInterrupt() {
    running_engine.store(nullptr);
}

}  // namespace quillon::cli
