/*
 * Drives the whole tool on a simulated platform and checks what the unit, the operator and the
 * main window end up with. Scripts are written to a temporary folder and run through
 * run_script_file; a load is then judged by the file the unit stored, the last status and the
 * messages shown. The start-up tests call connect_at_start instead and look at which serial port
 * or socket is open afterwards.
 */
#include "tool/tool.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/com_port_names.h"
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
    ToolTest() : tool(platform, platform.op(), window) {
        tool.await_loader_prompt();
        firmware.resize(10000);
        // The values go up by 7 modulo 256: 3, 10, 17 and so on to 255 at index 36, then 6. As 7
        // and 256 share no factor, each value comes once in every 256 bytes, so a lost or shifted
        // byte shows in the comparison.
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

    // The tool is built from the platform and the window, so both are declared before it: members
    // are made in this order and destroyed in reverse.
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
    tool.connect_at_start(app::LinkChoice::tcp({127, 0, 0, 1}, sim::SimPlatform::kUnitPort));
    ASSERT_TRUE(platform.socket().is_connected());

    tool.run_script_file(load_script());
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_TRUE(tool.cancel_flag());
    EXPECT_TRUE(shown(link::kLinkRebuiltDuringLoad));
    // The link drops long before the 10000 bytes are through, so the unit must hold no stored
    // file, not even a partial one.
    EXPECT_TRUE(platform.socket().unit("127.0.0.1", 3000)->stored().empty());
}

// The start-up both front ends share: which link comes up, and what the front end learns.
TEST_F(ToolTest, ConnectAtStartOpensTheLinkTheFrontEndChose) {
    const auto com = [](int n) { return link::ComPortNames().device(n).value_or(""); };
    struct Case {
        const char* name;
        LinkChoice choice;
        int answering_com;  // 0: no unit answers on any COM port
        bool open;
        bool unit_answered;
        std::string device_open;  // empty: the serial port stays closed
    };
    // COM1 to COM5 exist in every row and the configured port is COM2, so com(9) is the device
    // that is missing. In configured_port_without_asking the unit sits on COM3, yet COM2 must open
    // and unit_answered stay false: a search would have given COM3 and true.
    const Case cases[] = {
        {"search_finds_the_unit", LinkChoice::search(), 3, true, true, com(3)},
        // The last port asked stays open, as the search always left it.
        {"search_without_an_answer", LinkChoice::search(), 0, true, false, com(5)},
        {"manual_mode_falls_back_to_the_configured_port", LinkChoice::search(true), 0, true, false,
         com(2)},
        {"configured_port_without_asking", LinkChoice::configured_port(), 3, true, false, com(2)},
        {"a_named_device", LinkChoice::serial_device(com(5)), 0, true, false, com(5)},
        {"a_device_that_is_not_there", LinkChoice::serial_device(com(9)), 0, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform and tool for each row, so that a port opened by one row cannot satisfy
        // the next.
        sim::SimPlatform world;
        sim::RecordingMainWindow events;
        Tool started(world, world.op(), events);
        Settings settings;
        settings.ComPortNumber = 2;
        started.apply(settings);
        started.await_loader_prompt();
        sim::UnitOptions unit;
        unit.start_in_loader = true;
        for (int n = 1; n <= 5; ++n) {
            world.serial().add_device(com(n), n == c.answering_com ? &unit : nullptr);
        }

        const LinkAtStart link = started.connect_at_start(c.choice);
        EXPECT_EQ(link.open, c.open);
        EXPECT_EQ(link.unit_answered, c.unit_answered);
        EXPECT_EQ(world.serial().is_open() ? world.serial().device() : "", c.device_open);
        // The result of the open is compared only for a device the front end named; there an error
        // text must come exactly when the open failed.
        if (c.choice.way == LinkChoice::Way::device) {
            EXPECT_EQ(link.opened.ok, c.open);
            EXPECT_EQ(link.opened.error.empty(), c.open);
        }
    }
}

TEST_F(ToolTest, ConnectAtStartOverTcpAnswersWhetherTheUnitTookTheConnection) {
    sim::UnitOptions unit;
    platform.socket().add_peer(sim::SimPlatform::kUnitHost, sim::SimPlatform::kUnitPort,
                               sim::FakeSocket::PeerKind::accepts, &unit);
    // No peer was added on 4999: the attempt must fail and leave the socket unconnected. The same
    // tool then connects to the right port, so a failed attempt must not spoil a later one.
    EXPECT_FALSE(tool.connect_at_start(LinkChoice::tcp({127, 0, 0, 1}, 4999)).open);
    EXPECT_FALSE(platform.socket().is_connected());
    EXPECT_TRUE(
        tool.connect_at_start(LinkChoice::tcp({127, 0, 0, 1}, sim::SimPlatform::kUnitPort)).open);
    EXPECT_TRUE(platform.socket().is_connected());
}

}  // namespace
}  // namespace quillon::app
