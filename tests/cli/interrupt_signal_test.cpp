#include "cli/interrupt_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "link/command_exchange.h"
#include "script_engine/script_engine.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

namespace quillon::cli {
namespace {

// An engine on the simulated platform, made and destroyed at will.
struct Engine {
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange{platform.loop(), platform.serial(),     platform.socket(),
                                   platform.op(),   platform.make_timer(), cancel_flag};
    sim::RecordingMainWindow window;
    script::ScriptEngine engine{platform.loop(), platform.op(), exchange, window, cancel_flag};
};

// On Windows a Ctrl-C is a console event, not a signal that std::raise() can send: the
// end-to-end tests under Wine send it to quillon-cli.exe.
#ifndef _WIN32

TEST(InterruptSignalTest, CtrlCAsksTheRunningScriptToStop) {
    Engine running;
    const StopScriptOnInterrupt interrupt(running.engine);
    std::raise(SIGINT);
    EXPECT_TRUE(running.engine.stop_requested());
}

// The process is ending when the engine goes: a Ctrl-C then must end it, not reach into the
// engine's remains.
TEST(InterruptSignalDeathTest, CtrlCAfterTheEngineHasGoneEndsTheProcess) {
    EXPECT_EXIT(
        {
            {
                std::optional<Engine> running;
                running.emplace();
                const StopScriptOnInterrupt interrupt(running->engine);
                running.reset();  // the engine goes first, as in a teardown gone wrong
            }
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(130), "");
}

#endif

}  // namespace
}  // namespace quillon::cli
