/*
 * Checks when an idle Ethernet link sends its CR LF and when it holds it back. Each test connects
 * to a peer without a unit, marks the end of what was sent, then moves virtual time to absolute
 * moments and looks only at bytes after the mark. The parameterized test silences the link over
 * four periods, re-enables the keep-alive and checks the fifth.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/keep_alive.h"
#include "tests/link/ethernet_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::link {
namespace {

using sim::FakeSocket;

class EthernetKeepAliveTest : public EthernetFixture {
  protected:
    void connect_idle_peer() {
        add_unit(FakeSocket::PeerKind::accepts);
        ASSERT_TRUE(connect_from_menu());
        mark = socket().sent().size();
    }
    std::string sent_since_mark() { return socket().sent().substr(mark); }
    // Runs the idle application up to `time` since the tool started.
    void run_until(std::int64_t time) { platform.loop().run_for(time - now()); }

    std::size_t mark = 0;
};

TEST_F(EthernetKeepAliveTest, AnIdleLinkGetsCrLfEvery6010ms) {
    connect_idle_peer();
    // The timer runs from the start, not from the connection.
    run_until(6009);
    EXPECT_EQ(sent_since_mark(), "");
    run_until(6010);
    EXPECT_EQ(sent_since_mark(), "\r\n");
    // 12019 is one millisecond before the second period ends, so still one CR LF; 18030 is exactly
    // the end of the third.
    run_until(2 * 6010 - 1);
    EXPECT_EQ(sent_since_mark(), "\r\n");
    run_until(3 * 6010);
    EXPECT_EQ(sent_since_mark(), "\r\n\r\n\r\n");
}

enum class Silence { key_typed, script_running, probing, disconnected, transfer_busy };

struct SilenceCase {
    const char* name;
    Silence reason;
    // False where the reason outlasts set_keep_alive(true): the probing scope is still open, or
    // the link is still closed.
    bool resumes_with_next_script;
};

class EthernetKeepAliveSilenceTest : public EthernetKeepAliveTest,
                                     public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(EthernetKeepAliveSilenceTest, StaysSilentWhileItMustNotSpeak) {
    connect_idle_peer();
    // Declared outside the switch so that the probing scope lasts to the end of the test, past the
    // re-enabling.
    std::optional<CommandExchange::ProbingScope> probing;
    switch (GetParam().reason) {
        case Silence::key_typed:
            ethernet.key_typed();
            break;
        case Silence::script_running:
            ethernet.set_keep_alive(false);
            break;
        case Silence::probing:
            probing.emplace(exchange);
            break;
        case Silence::disconnected:
            ethernet.disconnect_by_operator();
            break;
        case Silence::transfer_busy:
            // Quiet until 29950 ms: the beats from 6010 to 24040 are held back, and the one at
            // 30050 goes out.
            ethernet.keep_alive().set_quiet_while([this] { return now() < 5 * 6010 - 100; });
            break;
    }
    run_until(4 * 6010);
    EXPECT_EQ(sent_since_mark(), "");

    // The end of a script (or of "Send File") lets it speak again.
    ethernet.set_keep_alive(true);
    run_until(5 * 6010);
    EXPECT_EQ(sent_since_mark(), GetParam().resumes_with_next_script ? "\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, EthernetKeepAliveSilenceTest,
    ::testing::Values(SilenceCase{"KeyTyped", Silence::key_typed, true},
                      SilenceCase{"ScriptRunning", Silence::script_running, true},
                      SilenceCase{"Probing", Silence::probing, false},
                      SilenceCase{"Disconnected", Silence::disconnected, false},
                      SilenceCase{"FileBeingSent", Silence::transfer_busy, true}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
