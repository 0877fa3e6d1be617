#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "tool/tool.h"

// The whole tool on the simulated platform, running scripts against a unit on a serial line or
// over TCP, for the tests of what a run does when the unit, the link or the operator intervene.
namespace quillon::app {

enum class Link { serial, ethernet };

inline const char* link_name(Link link) {
    return link == Link::serial ? "serial" : "ethernet";
}

class ScriptRunFixture : public ::testing::Test {
  protected:
    static constexpr const char* kCom = "/dev/ttyS0";
    static constexpr const char* kHost = "127.0.0.1";
    static constexpr int kPort = 3000;

    ScriptRunFixture() : tool(platform, platform.op(), window) {
        tool.await_loader_prompt();
        set_firmware_size(10000);
    }

    // The file that load_script loads, of `size` bytes whose blocks all differ.
    void set_firmware_size(std::size_t size) {
        firmware.resize(size);
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<unsigned char>((i * 13 + 5) & 0xFF);
        }
        firmware_path = scratch.file("firmware.bin", firmware);
    }

    void attach(Link link, const sim::UnitOptions& unit) {
        if (link == Link::serial) {
            platform.serial().add_device(kCom, &unit);
            ASSERT_TRUE(platform.serial().open(kCom).ok);
            return;
        }
        platform.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts, &unit);
        tool.connect_at_start(app::LinkChoice::tcp({127, 0, 0, 1}, kPort));
        ASSERT_TRUE(platform.socket().is_connected());
    }
    sim::UnitModel& unit(Link link) {
        return link == Link::serial ? *platform.serial().unit(kCom)
                                    : *platform.socket().unit(kHost, kPort);
    }

    // Runs the script and answers how long it took in virtual time.
    std::int64_t run(const std::string& text) {
        const std::string path =
            scratch.file("run.sld", std::vector<unsigned char>(text.begin(), text.end()));
        const std::int64_t start = platform.loop().now_ms();
        tool.run_script_file(path);
        return platform.loop().now_ms() - start;
    }
    // _TC, a pause of 1 s after the load, the load of the firmware, then a line the unit must
    // only get when the load went well.
    std::string load_script() const {
        return "_TC \"^M\"\n_LP 1\n_LF " + firmware_path +
               "\n_LA 1000\n_LV V2\n_LD\n_SC \"AFTER\"\n";
    }
    bool shown(const std::string& message) {
        const auto messages = platform.op().messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    int times_shown(const std::string& message) {
        const auto messages = platform.op().messages();
        return static_cast<int>(std::count(messages.begin(), messages.end(), message));
    }
    bool unit_got_line(Link link, const std::string& line) {
        const auto& lines = unit(link).lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Looks at the world every millisecond of virtual time until `done` answers true, as a
    // unit or an operator watching the run would.
    void watch(std::function<bool()> done) {
        platform.loop().at_world(platform.loop().now_ms() + 1, [this, done] {
            if (!done()) {
                watch(done);
            }
        });
    }
    // Runs `action` `delay_ms` after the first moment `ready` answers true.
    void once(std::function<bool()> ready, int delay_ms, std::function<void()> action) {
        watch([this, ready, delay_ms, action] {
            if (!ready()) {
                return false;
            }
            platform.loop().at_world(platform.loop().now_ms() + delay_ms, action);
            return true;
        });
    }

    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    Tool tool;
    sim::TempDir scratch;
    std::vector<unsigned char> firmware;
    std::string firmware_path;
};

}  // namespace quillon::app
