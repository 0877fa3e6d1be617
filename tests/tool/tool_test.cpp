#include "tool/tool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "script_engine/script_messages.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "upload/transfer_messages.h"

namespace quillon::app {
namespace {

constexpr const char* kCom = sim::SimPlatform::kUnitDevice;

// The whole tool on the simulated platform, as a front end builds it.
class ToolTest : public ::testing::Test {
  protected:
    ToolTest() : tool(platform, window) {
        tool.await_loader_prompt();
        firmware.resize(10000);
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
        }
        firmware_path = scratch.file("firmware.bin", firmware);
    }

    std::string load_script() {
        const std::string text =
            "_TC \"^M\"\n_LP 1\n_LF " + firmware_path + "\n_LA 1000\n_LV V2\n_LD\n";
        return scratch.file("load.sld", std::vector<unsigned char>(text.begin(), text.end()));
    }
    bool shown(const std::string& message) {
        const auto messages = platform.op().messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    Tool tool;
    sim::TempDir scratch;
    std::vector<unsigned char> firmware;
    std::string firmware_path;
};

TEST_F(ToolTest, ALoadOverTheSerialPortReachesTheUnitByteForByte) {
    sim::UnitOptions unit;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));

    EXPECT_EQ(tool.run_script_file(load_script()), 1);
    EXPECT_EQ(window.last_status(), script::kStatusSuccess);
    const auto& stored = platform.serial().unit(kCom)->stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, firmware);
    EXPECT_TRUE(stored[0].checksum_ok());
    EXPECT_EQ(stored[0].load_address, "1000");
}

TEST_F(ToolTest, ALinkMadeAgainDuringTheDataIsNeverReportedAsALoad) {
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    unit.drop_after_bytes = 3000;  // inside the data: the header and some blocks have gone
    platform.socket().add_peer(sim::SimPlatform::kUnitHost, sim::SimPlatform::kUnitPort,
                               sim::FakeSocket::PeerKind::accepts, &unit);
    tool.ethernet.set_unit_address({127, 0, 0, 1});
    tool.ethernet.set_unit_port(sim::SimPlatform::kUnitPort);
    tool.ethernet.connect_to_entered_address();
    ASSERT_TRUE(platform.socket().is_connected());

    tool.run_script_file(load_script());
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_TRUE(tool.cancel_flag);
    EXPECT_TRUE(shown(link::kLinkRebuiltDuringLoad));
    EXPECT_TRUE(platform.socket().unit("127.0.0.1", 3000)->stored().empty());
}

}  // namespace
}  // namespace quillon::app
