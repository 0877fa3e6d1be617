#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "link/command_exchange.h"
#include "link/ethernet_connection.h"
#include "script_engine/script_messages.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tests/support/temp_dir.h"
#include "tool/tool.h"

// Whole scripts over a link that goes while they run, on the simulated platform: what the
// unit receives, what the script makes of the answers, and how soon and why it stops.
namespace quillon::link {
namespace {

constexpr const char* kHost = sim::SimPlatform::kUnitHost;
constexpr int kPort = sim::SimPlatform::kUnitPort;

class LinkLossScriptTest : public ::testing::Test {
  protected:
    LinkLossScriptTest() : tool(platform, platform.op(), window) {
        tool.await_loader_prompt();
        unit.start_in_loader = true;
        unit.echo = false;  // as units reached over a network answer
    }

    void connect_over_ethernet() {
        platform.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts, &unit);
        tool.connect_at_start(app::LinkChoice::tcp({127, 0, 0, 1}, kPort));
        ASSERT_TRUE(platform.socket().is_connected());
    }
    // Runs the script and answers how long it took in virtual time.
    std::int64_t run(const std::string& text) {
        const std::string path =
            scratch.file("lost.sld", std::vector<unsigned char>(text.begin(), text.end()));
        const std::int64_t start = platform.loop().now_ms();
        tool.run_script_file(path);
        return platform.loop().now_ms() - start;
    }
    bool shown(const std::string& message) {
        const auto messages = platform.op().messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    std::vector<std::string> unit_lines() { return platform.socket().unit(kHost, kPort)->lines(); }
    bool unit_got_line(const std::string& line) {
        const auto lines = unit_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    app::Tool tool;
    sim::TempDir scratch;
    sim::UnitOptions unit;
};

// The unit resets the link when "VER" arrives, and answers a bare CR with "Ready". The
// reconnection's prompt check gets that answer; the query it cut short must not.
TEST_F(LinkLossScriptTest, AQueryCutByAReconnectionNeverSatisfiesAConditionWithTheCheckReply) {
    unit.drop_on = "VER";
    unit.cr_answer = "Ready";
    connect_over_ethernet();

    run("_QC \"VER\"\n_CS \"Ready\" _SC \"WRONG\"\n_QC \"VER\"\n_CS \"1.05\" _SC \"RIGHT\"\n");

    EXPECT_FALSE(unit_got_line("WRONG"));
    EXPECT_TRUE(unit_got_line("RIGHT"));  // the next query, on the new link, is answered
    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{script::kNoResponseQc});
    EXPECT_EQ(platform.socket().connect_attempts(), 2);
    EXPECT_EQ(window.last_status(), script::kStatusSuccess);
    // No line glued to the next: the cut "VER" is forgotten with its link, and the new link
    // gets CRs only before the next query.
    for (const std::string& line : unit_lines()) {
        EXPECT_TRUE(line.empty() || line == "VER" || line == "RIGHT") << line;
    }
}

// The unit answers 50 ms after each line. The prompt that answers the reconnection's CR must
// reach the terminal pane, not the reply of the query that follows.
TEST_F(LinkLossScriptTest, TheAnswerToTheReconnectionsCrStaysOutOfTheNextReply) {
    unit.drop_on = "VER";
    unit.reply_latency_ms = 50;
    connect_over_ethernet();

    run("_QC \"VER\"\n_QC \"VER\"\n_CE \"1.05\" _SC \"EXACT\"\n");

    EXPECT_EQ(tool.script_state().qc_reply, "1.05");
    EXPECT_TRUE(unit_got_line("EXACT"));
}

// A unit that resets the link at every query: the one reconnection, then the link is given
// up and the script stopped after its line.
TEST_F(LinkLossScriptTest, EveryQueryDroppingTheLinkMakesTwoConnectionsAndStopsTheScript) {
    unit.drop_on = "VER";
    unit.drop_times = 100;
    connect_over_ethernet();

    const std::int64_t took =
        run("_QC \"VER\"\n_QC \"VER\"\n_QC \"VER\"\n_QC \"VER\"\n_DM \"after\"\n");

    EXPECT_EQ(platform.socket().connect_attempts(), 2);
    EXPECT_TRUE(shown(kConnectionLost));
    EXPECT_FALSE(shown("after"));
    EXPECT_TRUE(tool.cancel_flag());
    EXPECT_NE(window.last_status(), script::kStatusSuccess);
    EXPECT_FALSE(platform.socket().is_connected());
    // Two queries of 200 ms and the reconnection's pauses (200 ms, 900 ms), not more.
    EXPECT_LT(took, 3000);
}

struct DeviceGoneCase {
    const char* name;
    sim::UnitOptions unit;
    std::int64_t at_most_ms;
};

void PrintTo(const DeviceGoneCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceGoneDuringLoaderTest : public LinkLossScriptTest,
                                   public ::testing::WithParamInterface<DeviceGoneCase> {};

// _TC on a serial line whose device goes away: the script stops at once with the serial
// port's message, and the Ethernet link (unreachable here) is never tried instead.
TEST_P(DeviceGoneDuringLoaderTest, StopsTheScriptAtOnceAndNeverTriesTheEthernetLink) {
    unit = GetParam().unit;
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, unit));

    const std::int64_t took = run("_TC \"^M\"\n_DM \"after\"\n");

    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{kSerialPortLost});
    EXPECT_EQ(platform.socket().connect_attempts(), 0);
    EXPECT_TRUE(tool.cancel_flag());
    EXPECT_EQ(window.last_status(), script::kStatusTerminated);
    EXPECT_LT(took, GetParam().at_most_ms);
}

sim::UnitOptions silent_leaving_at_first_cr() {
    sim::UnitOptions unit;
    unit.silent = true;
    unit.drop_after_bytes = 1;
    return unit;
}

// Answers "#" to the first CR, so that _TC sends the loader word; the device goes when
// "LOADR\r\n" has come, during the pause before the next prompt wait.
sim::UnitOptions leaving_at_the_loader_word() {
    sim::UnitOptions unit;
    unit.never_loader = true;
    unit.drop_after_bytes = 1 + 7;
    return unit;
}

INSTANTIATE_TEST_SUITE_P(
    When, DeviceGoneDuringLoaderTest,
    ::testing::Values(DeviceGoneCase{"DuringThePromptWait", silent_leaving_at_first_cr(), 1000},
                      // the first prompt wait of 135 ticks (7.4 s), then at once
                      DeviceGoneCase{"BetweenThePromptWaits", leaving_at_the_loader_word(),
                                     7418 + 1000}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
