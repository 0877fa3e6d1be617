/*
 * Drives an EthernetConnection against a fake socket and recording windows, and checks what the
 * operator, the windows and the unit get to see. A test declares a peer, supplies an address and
 * starts an attempt; the attempt keeps the simulated loop turning inside the call, so its outcome
 * can be checked as soon as the call returns. Peers have to be declared first, because an address
 * without one behaves as an unknown host. Tables cover typed input and refusals, and the last part
 * swaps in a socket that throws.
 */
#include "link/ethernet_connection.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/link/ethernet_fixture.h"
#include "tests/support/case_name.h"

namespace quillon::link {
namespace {

using sim::FakeSocket;

using EthernetConnectTest = EthernetFixture;

TEST_F(EthernetConnectTest, AUnitThatAnswersAtOnceIsConnectedCheckedAndTheWindowHidden) {
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    ethernet.open_connection_window();
    ASSERT_TRUE(connection_window.shown);
    ethernet.connect_to_entered_address();

    EXPECT_TRUE(socket().is_connected());
    EXPECT_TRUE(messages().empty());
    // The prompt was checked before Connect returned: CR, and 200 ms later CR LF.
    EXPECT_EQ(socket().sent(), "\r\r\n");
    // The whole list is compared, so a missing, repeated or reordered status fails the test, not
    // just a wrong final one.
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{kStatusAttempting, kStatusVerifying, kStatusConnected}));
    // The loader answers with '>', the prompt tried first, so one round of CR and CR LF is enough.
    EXPECT_EQ(exchange.state().prompt_end_char, '>');
    EXPECT_FALSE(exchange.state().probing);
    EXPECT_EQ(link_kind, LinkKind::ethernet);
    EXPECT_EQ(window.buttons_enabled, true);
    EXPECT_FALSE(window.hourglass_shown());

    EXPECT_FALSE(connection_window.shown);
    EXPECT_FALSE(ethernet.state().connection_window_open);
    // The controls stay locked while the link that the attempt made is up.
    EXPECT_EQ(connection_window.controls_changes, std::vector<bool>{false});
    // While the link is up the operator can neither start another connection nor open the
    // configuration menu, and the ticked check box shows the link but cannot be changed.
    EXPECT_FALSE(window.view().EnetConnect1.enabled);
    EXPECT_FALSE(window.view().ConfigMenu.enabled);
    EXPECT_TRUE(window.view().EthernetCheckBox.checked);
    EXPECT_FALSE(window.view().EthernetCheckBox.enabled);
    // Nothing of the attempt may outlive the call: both flags are down and its timer is stopped.
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(ethernet.state().connect_in_progress);
    EXPECT_FALSE(ethernet.ConnectionTimer().enabled());
}

TEST_F(EthernetConnectTest, ConnectingWhileConnectedChangesNothingAndShowsNothing) {
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    ASSERT_TRUE(connect_from_menu());
    // These are copies, taken once the first link is up. The window and socket go on recording, so
    // the comparisons below show whether the second request added anything.
    const auto statuses = window.statuses;
    const auto clears = window.terminal_clears;
    const std::string sent = socket().sent();

    ethernet.connect_to_entered_address();

    // The one attempt counted here is the one connect_from_menu made.
    EXPECT_EQ(socket().connect_attempts(), 1);
    EXPECT_EQ(window.statuses, statuses);
    EXPECT_EQ(window.terminal_clears, clears);
    EXPECT_EQ(socket().sent(), sent);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(ethernet.state().connect_in_progress);
}

TEST_F(EthernetConnectTest, AUnitShowingOnlyTheOtherPromptIsAcceptedAtTheSecondTry) {
    sim::UnitOptions command_line;  // answers with "#" only
    add_unit(FakeSocket::PeerKind::accepts, &command_line);
    ASSERT_TRUE(connect_from_menu());
    EXPECT_EQ(exchange.state().prompt_end_char, '#');
    // The whole sequence goes out twice. The first round gets no prompt it accepts, and the
    // second, looking for the other character, takes '#'.
    EXPECT_EQ(socket().sent(), "\r\r\n\r\r\n");
    // The failed first round must not leave its mark on a connection that succeeded in the end.
    EXPECT_FALSE(exchange.state().reply_failed);
    EXPECT_EQ(window.last_status(), kStatusConnected);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EthernetConnectTest, AnUnreachableUnitEndsAfter5000msWithTheControlsBack) {
    add_unit(FakeSocket::PeerKind::never_answers);
    ethernet.open_connection_window();
    // Starts as true so that the check below also fails if the posted callback never runs.
    bool closed_during_attempt = true;
    // The operator presses Connect again and tries the close box while the attempt runs.
    platform.loop().post(now() + 100, [&] {
        // Runs 100 ms into the wait, from the loop that the attempt below is turning. The nested
        // connect request must add no attempt and no message, and the close request must be turned
        // down.
        EXPECT_FALSE(connection_window.controls_enabled());
        ethernet.connect_to_entered_address();
        closed_during_attempt = ethernet.request_window_close();
    });
    // The operator gets the controls back before reading why the attempt failed.
    std::vector<bool> controls_while_message_open;
    // Samples the controls at the moment the message opens. A check after the call could not tell
    // whether they were unlocked before the message or after it.
    platform.op().while_message_open = [&](const std::string&) {
        controls_while_message_open.push_back(connection_window.controls_enabled());
    };
    // Read after the window has opened, so that only the attempt is timed.
    const auto start = now();
    const int clears = window.terminal_clears;
    ethernet.connect_to_entered_address();

    // The window is told while the wait runs: locked, then unlocked again.
    EXPECT_EQ(connection_window.controls_changes, (std::vector<bool>{false, true}));
    // One entry also proves that just one message was opened.
    EXPECT_EQ(controls_while_message_open, std::vector<bool>{true});
    // The match is exact: the attempt gives up when the timeout is reached, and neither the second
    // press nor the message adds any time.
    EXPECT_EQ(now() - start, EthernetConnection::kConnectTimeoutMs);
    EXPECT_FALSE(closed_during_attempt);
    EXPECT_EQ(socket().connect_attempts(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{kCannotConnect});
    EXPECT_FALSE(socket().is_connected());
    EXPECT_EQ(window.terminal_clears, clears + 1);
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_EQ(link_kind, LinkKind::none);
    EXPECT_FALSE(window.view().EthernetCheckBox.checked);
    EXPECT_FALSE(window.hourglass_shown());
    // The failure leaves the window open, so the operator can correct the address or try again
    // from there.
    EXPECT_TRUE(connection_window.shown);
    // Now it may close.
    EXPECT_TRUE(ethernet.request_window_close());
    EXPECT_FALSE(connection_window.shown);
}

struct RefusedCase {
    const char* name;
    bool peer_declared;  // refused by the unit's PC, or no such host
};

// The fixture is already a gtest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base. The other parameterised classes built on
// EthernetFixture do the same.
class EthernetRefusedTest : public EthernetFixture,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(EthernetRefusedTest, ARefusedFirstConnectionEndsInTheErrorHandlingAtOnce) {
    if (GetParam().peer_declared) {
        // With no peer declared, the fake socket has nothing at the address, which is the
        // NoSuchHost row.
        add_unit(FakeSocket::PeerKind::refuses);
    }
    ethernet.open_connection_window();
    const auto start = now();
    ethernet.connect_to_entered_address();

    // Well before the 5000 ms: the error ends the wait.
    EXPECT_LT(now() - start, 1000);
    // A refusal has a different message from a timeout, which shows kCannotConnect. Both rows must
    // end in this one message, with no second one from the wait that was cut short.
    EXPECT_EQ(messages(), std::vector<std::string>{kCannotConnectOrLostVerify});
    EXPECT_FALSE(socket().is_connected());
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_FALSE(cancel_flag);
    EXPECT_FALSE(ethernet.state().connect_pending);
    // The error handling has run to its end by the time the call returns, and the checks below
    // show the window usable again.
    EXPECT_FALSE(ethernet.state().in_socket_error);
    EXPECT_TRUE(connection_window.controls_enabled());
    EXPECT_TRUE(window.view().EnetConnect1.enabled);
    EXPECT_TRUE(connection_window.shown);
    EXPECT_EQ(link_kind, LinkKind::none);
    EXPECT_TRUE(ethernet.request_window_close());
}

INSTANTIATE_TEST_SUITE_P(Peers, EthernetRefusedTest,
                         ::testing::Values(RefusedCase{"Refused", true},
                                           RefusedCase{"NoSuchHost", false}),
                         sim::CaseName());

// --- What the operator typed -----------------------------------------------------------------

struct BadInputCase {
    const char* name;
    // Kept as text, because the rows need letters, signs, blanks and empty fields that a number
    // could not hold.
    std::array<const char*, 4> address;
    const char* port;
    const char* message;
};

class EthernetBadInputTest : public EthernetFixture,
                             public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(EthernetBadInputTest, IsRefusedWithItsMessageAndNoConnectionAttempt) {
    const BadInputCase& c = GetParam();
    // This peer would accept a connection, so a count of zero attempts means that the input check
    // stopped it and not a missing unit.
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    const EnteredAddress entered{{c.address[0], c.address[1], c.address[2], c.address[3]}, c.port};
    ethernet.enter_address(entered);
    ethernet.open_connection_window();
    ethernet.connect_to_entered_address();

    EXPECT_EQ(socket().connect_attempts(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // The window opened at the first number; the port is what the operator must correct.
    EXPECT_EQ(connection_window.entries,
              (std::vector<AddressPart>{AddressPart::number_1, AddressPart::port}));
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(ethernet.state().connect_in_progress);
    // The input is checked before the controls are locked, so the window sees no change at all,
    // not even a lock followed by an unlock.
    EXPECT_TRUE(connection_window.controls_changes.empty());
    EXPECT_FALSE(window.hourglass_shown());
    EXPECT_EQ(ethernet.entered_address(), entered);  // left as typed
    EXPECT_TRUE(ethernet.request_window_close());
}

// A port that is a whole number but outside the range, negative ones included, gives kPortTooHigh.
// A port that is not a number, or a bad address number, gives kInvalidAddressOrPort. The port is
// judged first: "x" in the address together with port 65536 reports only the port.
INSTANTIATE_TEST_SUITE_P(
    Fields, EthernetBadInputTest,
    ::testing::Values(
        BadInputCase{"Port65536", {"127", "0", "0", "1"}, "65536", kPortTooHigh},
        BadInputCase{"Port99999", {"127", "0", "0", "1"}, "99999", kPortTooHigh},
        BadInputCase{"PortNegative", {"127", "0", "0", "1"}, "-1", kPortTooHigh},
        BadInputCase{"PortWithLetter", {"127", "0", "0", "1"}, "30a0", kInvalidAddressOrPort},
        BadInputCase{"PortEmpty", {"127", "0", "0", "1"}, "", kInvalidAddressOrPort},
        BadInputCase{"PortWithBlank", {"127", "0", "0", "1"}, "30 0", kInvalidAddressOrPort},
        BadInputCase{"Address256", {"127", "0", "0", "256"}, "3000", kInvalidAddressOrPort},
        BadInputCase{"AddressNegative", {"127", "-1", "0", "1"}, "3000", kInvalidAddressOrPort},
        BadInputCase{"AddressLetter", {"a", "0", "0", "1"}, "3000", kInvalidAddressOrPort},
        BadInputCase{"AddressEmpty", {"127", "0", "", "1"}, "3000", kInvalidAddressOrPort},
        BadInputCase{"PortMessageComesFirst", {"x", "0", "0", "1"}, "65536", kPortTooHigh}),
    sim::CaseName());

struct GoodInputCase {
    const char* name;
    std::array<const char*, 4> address;
    const char* port;
    // The number that the port text must be read as, and the only port where the fake unit
    // listens.
    int reached_port;
};

class EthernetGoodInputTest : public EthernetFixture,
                              public ::testing::WithParamInterface<GoodInputCase> {};

TEST_P(EthernetGoodInputTest, ReachesTheUnitAtTheDecimalAddress) {
    const GoodInputCase& c = GetParam();
    // A misread port finds no peer and the connection fails. Read as octal, for example, "03000"
    // would be 1536, where nothing is declared.
    socket().add_peer(kHost, c.reached_port, FakeSocket::PeerKind::accepts, &loader);
    ethernet.enter_address({{c.address[0], c.address[1], c.address[2], c.address[3]}, c.port});
    EXPECT_TRUE(connect_from_menu());
    EXPECT_TRUE(messages().empty());
}

// 65535 is the highest port accepted; the table above has 65536 refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, EthernetGoodInputTest,
    ::testing::Values(GoodInputCase{"Port65535", {"127", "0", "0", "1"}, "65535", 65535},
                      // Not octal: "010" would otherwise be 8 to some address parsers.
                      GoodInputCase{"LeadingZeros", {"127", "000", "00", "001"}, "03000", 3000},
                      GoodInputCase{"PlusSigns", {"127", "+0", "0", "+1"}, "+3000", 3000}),
    sim::CaseName());

struct FieldExitCase {
    const char* name;
    // Counts from 1, so the test subtracts 1 to get the index of the number and its AddressPart.
    int field;
    const char* text;
    const char* message;  // nothing when the number is accepted
};

class EthernetFieldExitTest : public EthernetFixture,
                              public ::testing::WithParamInterface<FieldExitCase> {};

TEST_P(EthernetFieldExitTest, LeavingAnAddressFieldChecksItsNumber) {
    const FieldExitCase& c = GetParam();
    EnteredAddress entered;
    // Only this one number is filled in. The rows that expect no message show that leaving a field
    // checks that field alone and not the rest of the address.
    entered.numbers.at(static_cast<std::size_t>(c.field - 1)) = c.text;
    ethernet.enter_address(entered);
    ethernet.check_address_number(c.field);

    if (c.message == nullptr) {
        EXPECT_TRUE(messages().empty());
        // The focus goes on to wherever the operator sent it.
        EXPECT_TRUE(connection_window.entries.empty());
    } else {
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        // The focus goes back to the field that was left. The cast relies on AddressPart listing
        // the four numbers in order from zero: field 4 becomes value 3. The window is never opened
        // here, so its own move to the first field does not appear in the list.
        EXPECT_EQ(connection_window.entries,
                  std::vector<AddressPart>{static_cast<AddressPart>(c.field - 1)});
    }
    EXPECT_EQ(ethernet.entered_address(), entered);  // left as typed
}

// A whole number outside 0 to 255 gives kAddressNumberRange, while text that is no number gives
// kInvalidAddress. So "-1" is out of range but "-" alone is invalid, and "1a" is not cut down to
// 1.
INSTANTIATE_TEST_SUITE_P(Fields, EthernetFieldExitTest,
                         ::testing::Values(FieldExitCase{"Zero", 1, "0", nullptr},
                                           FieldExitCase{"Max", 2, "255", nullptr},
                                           FieldExitCase{"LeadingZero", 3, "010", nullptr},
                                           FieldExitCase{"Above255", 4, "256", kAddressNumberRange},
                                           FieldExitCase{"Negative", 1, "-1", kAddressNumberRange},
                                           FieldExitCase{"Letter", 2, "a", kInvalidAddress},
                                           FieldExitCase{"DigitsAndLetter", 3, "1a",
                                                         kInvalidAddress},
                                           FieldExitCase{"SignAlone", 4, "-", kInvalidAddress},
                                           FieldExitCase{"Empty", 4, "", kInvalidAddress}),
                         sim::CaseName());

// --- Opening the window ----------------------------------------------------------------------

TEST_F(EthernetConnectTest, OpeningTheWindowShowsThePcsAddressAndFocusesTheFirstField) {
    // The loopback interface is passed over and the next one has two addresses, so the note must
    // show the first of them, ending in .40.
    interfaces = {{true, true, {"127.0.0.1"}}, {true, false, {"10.20.30.40", "10.20.30.41"}}};
    ethernet.open_connection_window();
    EXPECT_TRUE(connection_window.shown);
    EXPECT_EQ(connection_window.note_text, "Note: Computer's IP Addr = 10.20.30.40");
    EXPECT_EQ(connection_window.entries, std::vector<AddressPart>{AddressPart::number_1});
    EXPECT_TRUE(messages().empty());

    // Opened again while open: shown again, and nothing is asked or checked again.
    interfaces.clear();
    // The interface list is empty by now, so a fresh lookup would bring up a message and clear the
    // note. The unchanged note and the single focus entry show that no lookup was made.
    ethernet.open_connection_window();
    EXPECT_TRUE(connection_window.shown);
    EXPECT_EQ(connection_window.note_text, "Note: Computer's IP Addr = 10.20.30.40");
    EXPECT_EQ(connection_window.entries.size(), 1u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EthernetConnectTest, WithoutAnAddressOfItsOwnThePcGetsTheMessageAndAnEmptyBar) {
    // Neither interface qualifies: one is loopback, the other is down.
    interfaces = {{true, true, {"127.0.0.1"}}, {false, false, {"10.20.30.40"}}};
    // The window shows once the operator has read the message.
    std::vector<bool> shown_while_message_open;
    // Records whether the window was already visible when the message opened, which cannot be seen
    // once the call has returned.
    platform.op().while_message_open = [&](const std::string&) {
        shown_while_message_open.push_back(connection_window.shown);
    };
    ethernet.open_connection_window();
    EXPECT_EQ(messages(), std::vector<std::string>{kInvalidAddressOrPort});
    EXPECT_EQ(shown_while_message_open, std::vector<bool>{false});
    EXPECT_TRUE(connection_window.shown);
    EXPECT_EQ(connection_window.note_text, "");
    // Having no address of its own does not stop the PC from connecting, so the focus still goes
    // to the first number.
    EXPECT_EQ(connection_window.entries, std::vector<AddressPart>{AddressPart::number_1});
}

TEST_F(EthernetConnectTest, TheSettingsFileAddressAndPortAreWhatIsConnectedTo) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::accepts, &loader);
    // Set twice on purpose: the second address must replace the first completely.
    ethernet.set_unit_address({192, 0, 2, 99});
    ethernet.set_unit_address({127, 0, 0, 1});
    ethernet.set_unit_port(3001);
    const EnteredAddress expected{{"127", "0", "0", "1"}, "3001"};
    EXPECT_EQ(ethernet.entered_address(), expected);
    // Calling back() on an empty vector is undefined, so the test has to stop here if the window
    // was told nothing.
    ASSERT_FALSE(connection_window.addresses.empty());
    // Only the last address told to the window counts, since the address and port are set in
    // separate steps.
    EXPECT_EQ(connection_window.addresses.back(), expected);
    EXPECT_TRUE(connect_from_menu());
}

// quillon-cli and the rehearsal connect without the window: the same attempt, the same checks.
TEST_F(EthernetConnectTest, AFrontEndWithoutTheWindowConnectsToAnAddressAndPort) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::accepts, &loader);

    EXPECT_TRUE(ethernet.connect({127, 0, 0, 1}, 3001));

    EXPECT_EQ(socket().sent(), "\r\r\n");  // the prompt was checked before it answered
    EXPECT_EQ(link_kind, LinkKind::ethernet);
    EXPECT_TRUE(messages().empty());
    // The window, where there is one, shows what was connected to.
    const EnteredAddress expected{{"127", "0", "0", "1"}, "3001"};
    EXPECT_EQ(ethernet.entered_address(), expected);
    ASSERT_FALSE(connection_window.addresses.empty());
    EXPECT_EQ(connection_window.addresses.back(), expected);
    EXPECT_FALSE(ethernet.state().connect_in_progress);
}

TEST_F(EthernetConnectTest, AFrontEndWithoutTheWindowHearsWhyNoLinkCameUp) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::never_answers);

    // The first call times out on a silent unit. The second has a port above 65535 and is refused
    // before the socket is touched, which is why one attempt is counted for two calls. Its message
    // is kInvalidAddressOrPort, whereas a typed port that is too high gives kPortTooHigh.
    EXPECT_FALSE(ethernet.connect({127, 0, 0, 1}, 3001));
    EXPECT_FALSE(ethernet.connect({127, 0, 0, 1}, 70000));

    EXPECT_EQ(messages(), (std::vector<std::string>{kCannotConnect, kInvalidAddressOrPort}));
    EXPECT_EQ(socket().connect_attempts(), 1);
    EXPECT_EQ(link_kind, LinkKind::none);
}

// --- A platform that throws ---------------------------------------------------------------

// A socket whose platform code throws where a real one might: starting a connection, or
// sending once the connection is up.
class ThrowingSocket : public sim::FakeSocket {
  public:
    using FakeSocket::FakeSocket;
    // With both switches off the class behaves just like FakeSocket.
    bool throw_on_connect = false;
    bool throw_on_send = false;

    void connect_to(const std::string& host, int port) override {
        if (throw_on_connect) {
            // Thrown before the base class is called, so FakeSocket never counts the attempt.
            throw std::runtime_error("cannot start");
        }
        FakeSocket::connect_to(host, port);
    }
    long send(std::span<const std::uint8_t> bytes) override {
        if (throw_on_send) {
            // Thrown before the bytes reach FakeSocket. The connection itself is not touched and
            // stays up.
            throw std::runtime_error("send failed");
        }
        return FakeSocket::send(bytes);
    }
};

struct ThrowCase {
    const char* name;
    // True makes connect_to throw, false makes send throw; each row arms exactly one of the two.
    bool on_connect;
    std::string message;
    // Also decides whether the controls must end up locked.
    bool stays_connected;
    std::vector<AddressPart> entries;  // where the operator was sent, in order
};

// Wires up an EthernetConnection by hand around a ThrowingSocket, with a command exchange and
// recording windows, and gives it an address to connect to.
class EthernetPlatformThrowsTest : public ::testing::TestWithParam<ThrowCase> {
  protected:
    EthernetPlatformThrowsTest()
        : socket(platform.loop()),
          exchange(platform.loop(), platform.serial(), socket, platform.op(), platform.make_timer(),
                   cancel_flag),
          ethernet(platform.loop(), socket, platform.op(), exchange, window, platform.make_timer(),
                   platform.make_timer(), cancel_flag, link_kind, [] {
                       // One usable address, so that opening the window brings up no message and
                       // the single message expected later must come from the attempt.
                       return std::vector<platform::LocalInterface>{{true, false, {"10.0.0.2"}}};
                   }) {
        exchange.set_prompt_char(exchange.state().PromptChar2);
        ethernet.set_window(&connection_window);
        ethernet.set_unit_address({127, 0, 0, 1});
        // With keep-alive off, the long run of the loop at the end of the test shows only what the
        // attempt itself left behind.
        ethernet.set_keep_alive(false);
    }

    // Members are built in this order whatever the initialiser list says. The platform and socket
    // must come before the exchange, and ethernet must stay last because it is built from the
    // others; it is then also destroyed first, while the window it points to still exists.
    sim::SimPlatform platform;
    ThrowingSocket socket;
    link::CancelFlag cancel_flag;
    link::LinkKind link_kind = link::LinkKind::none;
    CommandExchange exchange;
    sim::RecordingMainWindow window;
    sim::RecordingConnectionWindow connection_window;
    EthernetConnection ethernet;
};

TEST_P(EthernetPlatformThrowsTest, IsCaughtWithItsMessageAndLeavesNothingRunning) {
    socket.add_peer("127.0.0.1", 3000, FakeSocket::PeerKind::accepts);
    socket.throw_on_connect = GetParam().on_connect;
    socket.throw_on_send = !GetParam().on_connect;
    ethernet.open_connection_window();
    ethernet.connect_to_entered_address();

    EXPECT_EQ(platform.op().messages(), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(socket.is_connected(), GetParam().stays_connected);
    EXPECT_FALSE(ethernet.state().connect_pending);
    // The exception may come in the middle of a prompt check, so the exchange must have dropped
    // its probe, its wait for a reply and its timer.
    EXPECT_FALSE(exchange.state().probing);
    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_FALSE(exchange.CommandTimer().enabled());
    EXPECT_EQ(connection_window.entries, GetParam().entries);
    // Locked only by the link that came up.
    EXPECT_EQ(connection_window.controls_enabled(), !GetParam().stays_connected);
    // The window may be closed in both rows, even where the link is still up and the controls are
    // locked.
    EXPECT_TRUE(ethernet.request_window_close());
    // Nothing left behind fires later.
    platform.loop().run_for(20000);
    // The loop has just run for 20000 ms, four times the 5000 ms connect timeout, so a connect or
    // command timer left running would have had time to add a second message.
    EXPECT_EQ(platform.op().messages().size(), 1u);
    EXPECT_EQ(socket.connect_attempts(), GetParam().on_connect ? 0 : 1);
}

// A failure to start is handled like a bad entry, with the focus sent to the port. A failure
// during the prompt check reports that the unit does not respond, but keeps the link and leaves
// the focus where it was.
INSTANTIATE_TEST_SUITE_P(
    Where, EthernetPlatformThrowsTest,
    ::testing::Values(
        ThrowCase{"StartingTheConnection",
                  true,
                  kInvalidAddressOrPort,
                  false,
                  {AddressPart::number_1, AddressPart::port}},
        ThrowCase{"DuringThePromptCheck", false, kNotResponding, true, {AddressPart::number_1}}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
