#include "cli/interrupt_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

namespace quillon::cli {
namespace {

// A tool on the simulated platform, made and destroyed at will.
struct Running {
    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    app::Tool tool{platform, platform.op(), window};
};

// On Windows a Ctrl-C is a console event, not a signal that std::raise() can send: the
// end-to-end tests under Wine send it to quillon-cli.exe.
#ifndef _WIN32

TEST(InterruptSignalTest, CtrlCAsksTheRunningScriptToStop) {
    Running running;
    const StopScriptOnInterrupt interrupt(running.tool);
    std::raise(SIGINT);
    EXPECT_TRUE(running.tool.stop_requested());
}

// The process is ending when the tool goes: a Ctrl-C then must end it, not reach into the
// tool's remains.
TEST(InterruptSignalDeathTest, CtrlCAfterTheToolHasGoneEndsTheProcess) {
    EXPECT_EXIT(
        {
            {
                std::optional<Running> running;
                running.emplace();
                const StopScriptOnInterrupt interrupt(running->tool);
                running.reset();  // the tool goes first, as in a teardown gone wrong
            }
            std::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(130), "");
}

#endif

}  // namespace
}  // namespace quillon::cli
