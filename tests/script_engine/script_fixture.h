#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "link/command_exchange.h"
#include "script_engine/script_engine.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"

namespace quillon::script {

inline constexpr const char* kCom = sim::SimPlatform::kUnitDevice;

// An engine wired to the simulated platform, with helpers to write a script to a file, run a
// single line, and read what went out on the serial line.
class ScriptFixture : public ::testing::Test {
  protected:
    ScriptFixture()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          engine(platform.loop(), platform.op(), exchange, view, cancel_flag) {
        exchange.set_prompt_char(exchange.state().PromptChar2);
    }

    sim::UnitModel& unit() { return *platform.serial().unit(sim::SimPlatform::kUnitDevice); }

    // A script file in the test's own folder, written byte for byte.
    std::string write_script(std::string_view text) {
        return scratch.file("script" + std::to_string(++scripts_written) + ".sld",
                            std::vector<unsigned char>(text.begin(), text.end()));
    }
    int run(std::string_view text) { return engine.run_file(write_script(text)); }

    // The texts written to the serial port, one entry per write.
    std::vector<std::string> writes() {
        std::vector<std::string> texts;
        for (const auto& write : platform.serial().writes()) {
            texts.push_back(write.bytes);
        }
        return texts;
    }
    std::string written() {
        std::string all;
        for (const auto& write : platform.serial().writes()) {
            all += write.bytes;
        }
        return all;
    }
    std::vector<std::string> messages() { return platform.op().messages(); }

    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange;
    sim::RecordingMainWindow view;
    sim::TempDir scratch;
    int scripts_written = 0;
    ScriptEngine engine;
};

}  // namespace quillon::script
