/*
 * Types keys into the terminal pane's key handler and checks three results: the bytes on the
 * serial port, the bytes on the socket, and what the pane shows. The fixture wires the handler to
 * a simulated platform where the links open but nobody answers, so what appears comes from the key
 * handling itself. A table covers the combinations of open links, and the separate tests cover a
 * busy socket, the keep-alive and a disabled pane.
 */
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link/command_exchange.h"
#include "link/keep_alive.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"

namespace quillon::app {
namespace {

constexpr const char* kCom = "/dev/ttyS0";
constexpr const char* kHost = "127.0.0.1";
constexpr int kPort = 3000;

// For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased and the result is empty.
std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

enum class Link { none, serial, ethernet, both };

// The pane with its key handling, the serial port and the socket with nobody answering on
// either, and the Ethernet keep-alive.
class TerminalKeysTest : public ::testing::Test {
  protected:
    TerminalKeysTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          keep_alive(exchange, platform.make_timer()),
          pane(),
          keys(exchange.link(), keep_alive, pane) {
        exchange.link().set_terminal(&pane.screen());
        platform.serial().add_device(kCom);
        platform.socket().add_peer(kHost, kPort, sim::FakeSocket::PeerKind::accepts);
    }

    // ASSERT_TRUE returns from this helper and not from the test that called it, so a test goes on
    // after a failed open, though it is already marked as failed.
    void open(Link link) {
        if (link == Link::serial || link == Link::both) {
            ASSERT_TRUE(platform.serial().open(kCom).ok);
        }
        if (link == Link::ethernet || link == Link::both) {
            platform.socket().connect_to(kHost, kPort);
            // connect_to() does not finish by itself: the connection comes up as virtual time
            // runs.
            platform.loop().run_for(50);
            ASSERT_TRUE(platform.socket().is_connected());
        }
    }
    void type(const std::string& keys_typed) {
        for (char key : keys_typed) {
            // The cast keeps bytes above 0x7F from reaching the handler as negative values where
            // char is signed. Keys follow each other without the loop being pumped in between.
            keys.AdTerminal1KeyPress(static_cast<std::uint8_t>(key));
        }
    }
    // Joins the separate writes, so tests compare the bytes that went out and not how they were
    // split into writes.
    std::string serial_written() {
        std::string all;
        for (const auto& write : platform.serial().writes()) {
            all += write.bytes;
        }
        return all;
    }

    // Members are built in the order they are declared, and each is handed parts of those above
    // it: the exchange takes the platform's devices and the cancel flag, the keep-alive takes the
    // exchange, and the keys take the link, the keep-alive and the pane. Moving one up would pass
    // on an object not yet built.
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange;
    link::KeepAlive keep_alive;
    TerminalPane pane;
    TerminalKeys keys;
};

// One row: the links open, the keys typed, the full bytes expected on each link, and the pane
// afterwards. For "a\b" on the serial link the port gets 'a' and then back, blank, back for the
// one backspace, while the pane stays empty with its cursor at 0, 0.
struct KeyCase {
    std::string name;
    Link link;
    std::string typed;
    std::string to_serial;
    std::string to_socket;
    std::string row0;  // what the pane shows at once, before the unit answers
    int cursor_row;
    int cursor_column;
    // Failures name the row instead of dumping its bytes.
    friend void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }
};

class TerminalKeyCaseTest : public TerminalKeysTest,
                            public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TerminalKeyCaseTest, SendsTheKeyOnTheLinkAndEchoesOnlyOverEthernet) {
    const KeyCase& c = GetParam();
    open(c.link);
    type(c.typed);
    EXPECT_EQ(serial_written(), c.to_serial);
    EXPECT_EQ(platform.socket().sent(), c.to_socket);
    EXPECT_EQ(trimmed(pane.screen().row(0)), c.row0);
    EXPECT_EQ(pane.screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(pane.screen().cursor_column(), c.cursor_column);
    // Holds for the row without a link too: a key silences the keep-alive even when it is sent
    // nowhere.
    EXPECT_FALSE(keep_alive.keep_alive_enabled());
}

// Over Ethernet the sent bytes and the shown ones can differ: "ab\r" goes out with the bare CR,
// yet the cursor lands at the start of row 1, as after a full new line. After "ab\b" the row still
// reads "ab", since backspace moves the cursor to column 1 without erasing.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeyCaseTest,
    ::testing::Values(
        KeyCase{"serial_sends_without_echo", Link::serial, "ver\r", "ver\r", "", "", 0, 0},
        KeyCase{"serial_backspace_is_rubbed_out_on_the_unit_never_del", Link::serial, "a\b",
                "a\b \b", "", "", 0, 0},
        KeyCase{"ethernet_sends_and_echoes", Link::ethernet, "ver", "", "ver", "ver", 0, 3},
        KeyCase{"ethernet_cr_shows_as_a_new_line_at_once", Link::ethernet, "ab\r", "", "ab\r", "ab",
                1, 0},
        KeyCase{"ethernet_backspace_is_sent_and_moves_the_cursor_back", Link::ethernet, "ab\b", "",
                "ab\b", "ab", 0, 1},
        KeyCase{"no_link_does_nothing_but_silence_the_keep_alive", Link::none, "a\b\r", "", "", "",
                0, 0},
        // With both links open the key goes out on both, and the Ethernet echo shows.
        KeyCase{"both_links_get_the_key", Link::both, "x", "x", "x", "x", 0, 1},
        KeyCase{"both_links_backspace_goes_to_the_serial_port_only", Link::both, "\b", "\b \b", "",
                "", 0, 0}),
    sim::CaseName{});

TEST_F(TerminalKeysTest, AByteTheSocketDidNotTakeIsSentOnceMore) {
    open(Link::ethernet);
    // Every second send answers that the socket cannot take data now.
    platform.socket().set_busy_every(2);
    // If 'a' takes the first send, 'b' meets the busy second one and goes out on the third.
    // Reading "ab" shows that it was neither lost nor doubled.
    type("ab");
    EXPECT_EQ(platform.socket().sent(), "ab");
}

TEST_F(TerminalKeysTest, ATypedKeySilencesTheKeepAliveUntilTheNextScript) {
    open(Link::ethernet);
    type("x");
    // Three intervals would be time enough for several keep-alive sends; the socket still holds
    // just the key.
    platform.loop().run_for(3 * link::KeepAlive::kIntervalMs);
    EXPECT_EQ(platform.socket().sent(), "x");

    keep_alive.set_keep_alive(true);  // the end of a script or of Send File
    platform.loop().run_for(link::KeepAlive::kIntervalMs);
    EXPECT_EQ(platform.socket().sent(), "x\r\n");
}

TEST_F(TerminalKeysTest, ADisabledPaneTakesNoKeys) {
    open(Link::both);
    pane.set_enabled(false);
    type("a\b\r");
    EXPECT_EQ(serial_written(), "");
    EXPECT_EQ(platform.socket().sent(), "");
    // The keep-alive is still on: a key the pane refuses must not silence it either.
    EXPECT_TRUE(keep_alive.keep_alive_enabled());
}

}  // namespace
}  // namespace quillon::app
