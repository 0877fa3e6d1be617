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
    ASSERT_TRUE(ethernet.view().visible);
    ethernet.connect_to_entered_address();

    EXPECT_TRUE(socket().is_connected());
    EXPECT_TRUE(messages().empty());
    // The prompt was checked before Connect returned: CR, and 200 ms later CR LF.
    EXPECT_EQ(socket().sent(), "\r\r\n");
    EXPECT_EQ(window.statuses,
              (std::vector<std::string>{kStatusAttempting, kStatusVerifying, kStatusConnected}));
    EXPECT_EQ(exchange.state().prompt_end_char, '>');
    EXPECT_FALSE(exchange.state().probing);
    EXPECT_EQ(link_kind, LinkKind::ethernet);
    EXPECT_EQ(window.buttons_enabled, true);
    EXPECT_FALSE(window.hourglass_shown());

    const EthernetView& view = ethernet.view();
    EXPECT_FALSE(view.visible);
    EXPECT_FALSE(window.view().EnetConnect1.enabled);
    EXPECT_FALSE(window.view().ConfigMenu.enabled);
    EXPECT_TRUE(window.view().EthernetCheckBox.checked);
    EXPECT_FALSE(window.view().EthernetCheckBox.enabled);
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(ethernet.state().connect_in_progress);
    EXPECT_FALSE(ethernet.ConnectionTimer().enabled());
}

TEST_F(EthernetConnectTest, ConnectingWhileConnectedChangesNothingAndShowsNothing) {
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    ASSERT_TRUE(connect_from_menu());
    const auto statuses = window.statuses;
    const auto clears = window.terminal_clears;
    const std::string sent = socket().sent();

    ethernet.connect_to_entered_address();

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
    EXPECT_EQ(socket().sent(), "\r\r\n\r\r\n");
    EXPECT_FALSE(exchange.state().reply_failed);
    EXPECT_EQ(window.last_status(), kStatusConnected);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EthernetConnectTest, AnUnreachableUnitEndsAfter5000msWithTheControlsBack) {
    add_unit(FakeSocket::PeerKind::never_answers);
    ethernet.open_connection_window();
    bool closed_during_attempt = true;
    // The operator presses Connect again and tries the close box while the attempt runs.
    platform.loop().post(now() + 100, [&] {
        EXPECT_FALSE(ethernet.view().ConnectButton.enabled);
        EXPECT_FALSE(ethernet.view().PortNumberTxEdit.enabled);
        EXPECT_FALSE(ethernet.view().IPEdit3.enabled);
        ethernet.connect_to_entered_address();
        closed_during_attempt = ethernet.FormClose();
    });
    // The window is redrawn while the wait runs: locked, then unlocked again.
    std::vector<bool> drawn_enabled;
    ethernet.set_observer([&](const EthernetView& view) {
        if (drawn_enabled.empty() || drawn_enabled.back() != view.ConnectButton.enabled) {
            drawn_enabled.push_back(view.ConnectButton.enabled);
        }
    });
    const auto start = now();
    const int clears = window.terminal_clears;
    ethernet.connect_to_entered_address();

    EXPECT_EQ(drawn_enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(now() - start, EthernetConnection::kConnectTimeoutMs);
    EXPECT_FALSE(closed_during_attempt);
    EXPECT_EQ(socket().connect_attempts(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{kCannotConnect});
    EXPECT_FALSE(socket().is_connected());
    EXPECT_EQ(window.terminal_clears, clears + 1);
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_EQ(link_kind, LinkKind::none);
    EXPECT_TRUE(ethernet.view().ConnectButton.enabled);
    EXPECT_TRUE(ethernet.view().PortNumberTxEdit.enabled);
    EXPECT_TRUE(ethernet.view().IPEdit1.enabled);
    EXPECT_FALSE(window.view().EthernetCheckBox.checked);
    EXPECT_FALSE(window.hourglass_shown());
    // Now it may close.
    EXPECT_TRUE(ethernet.FormClose());
    EXPECT_FALSE(ethernet.view().visible);
}

struct RefusedCase {
    const char* name;
    bool peer_declared;  // refused by the unit's PC, or no such host
};

class EthernetRefusedTest : public EthernetFixture,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(EthernetRefusedTest, ARefusedFirstConnectionEndsInTheErrorHandlingAtOnce) {
    if (GetParam().peer_declared) {
        add_unit(FakeSocket::PeerKind::refuses);
    }
    ethernet.open_connection_window();
    const auto start = now();
    ethernet.connect_to_entered_address();

    // Well before the 5000 ms: the error ends the wait.
    EXPECT_LT(now() - start, 1000);
    EXPECT_EQ(messages(), std::vector<std::string>{kCannotConnectOrLostVerify});
    EXPECT_FALSE(socket().is_connected());
    EXPECT_TRUE(exchange.state().reply_failed);
    EXPECT_FALSE(exchange.state().TryEnetAgainFlag);
    EXPECT_FALSE(cancel_flag);
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(ethernet.state().in_socket_error);
    EXPECT_TRUE(ethernet.view().ConnectButton.enabled);
    EXPECT_TRUE(window.view().EnetConnect1.enabled);
    EXPECT_TRUE(ethernet.view().visible);
    EXPECT_EQ(link_kind, LinkKind::none);
    EXPECT_TRUE(ethernet.FormClose());
}

INSTANTIATE_TEST_SUITE_P(Peers, EthernetRefusedTest,
                         ::testing::Values(RefusedCase{"Refused", true},
                                           RefusedCase{"NoSuchHost", false}),
                         sim::CaseName());

// --- What the operator typed -----------------------------------------------------------------

struct BadInputCase {
    const char* name;
    std::array<const char*, 4> address;
    const char* port;
    const char* message;
};

class EthernetBadInputTest : public EthernetFixture,
                             public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(EthernetBadInputTest, IsRefusedWithItsMessageAndNoConnectionAttempt) {
    const BadInputCase& c = GetParam();
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(ethernet.set_text(static_cast<EthernetField>(n),
                                      c.address[static_cast<std::size_t>(n - 1)]));
    }
    ASSERT_TRUE(ethernet.set_text(EthernetField::PortNumberTxEdit, c.port));
    ethernet.open_connection_window();
    ethernet.connect_to_entered_address();

    EXPECT_EQ(socket().connect_attempts(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(ethernet.view().focus, EthernetField::PortNumberTxEdit);
    EXPECT_FALSE(ethernet.state().connect_pending);
    EXPECT_FALSE(ethernet.state().connect_in_progress);
    EXPECT_TRUE(ethernet.view().ConnectButton.enabled);
    EXPECT_FALSE(window.hourglass_shown());
    EXPECT_EQ(ethernet.view().PortNumberTxEdit.Text, c.port);
    EXPECT_TRUE(ethernet.FormClose());
}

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
    int reached_port;
};

class EthernetGoodInputTest : public EthernetFixture,
                              public ::testing::WithParamInterface<GoodInputCase> {};

TEST_P(EthernetGoodInputTest, ReachesTheUnitAtTheDecimalAddress) {
    const GoodInputCase& c = GetParam();
    socket().add_peer(kHost, c.reached_port, FakeSocket::PeerKind::accepts, &loader);
    for (int n = 1; n <= 4; ++n) {
        ASSERT_TRUE(ethernet.set_text(static_cast<EthernetField>(n),
                                      c.address[static_cast<std::size_t>(n - 1)]));
    }
    ASSERT_TRUE(ethernet.set_text(EthernetField::PortNumberTxEdit, c.port));
    EXPECT_TRUE(connect_from_menu());
    EXPECT_TRUE(messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EthernetGoodInputTest,
    ::testing::Values(GoodInputCase{"Port65535", {"127", "0", "0", "1"}, "65535", 65535},
                      // Not octal: "010" would otherwise be 8 to some address parsers.
                      GoodInputCase{"LeadingZeros", {"127", "000", "00", "001"}, "03000", 3000},
                      GoodInputCase{"PlusSigns", {"127", "+0", "0", "+1"}, "+3000", 3000}),
    sim::CaseName());

TEST_F(EthernetConnectTest, AFieldKeepsItsTextWhenTheTypedOneIsTooLong) {
    EXPECT_FALSE(ethernet.set_text(EthernetField::IPEdit2, "1000"));
    EXPECT_EQ(ethernet.view().IPEdit2.Text, "0");
    EXPECT_FALSE(ethernet.set_text(EthernetField::PortNumberTxEdit, "300000"));
    EXPECT_EQ(ethernet.view().PortNumberTxEdit.Text, "3000");
    EXPECT_TRUE(ethernet.set_text(EthernetField::PortNumberTxEdit, "65535"));
    EXPECT_EQ(ethernet.view().PortNumberTxEdit.Text, "65535");
}

struct FieldExitCase {
    const char* name;
    int field;
    const char* text;
    const char* message;  // nothing when the number is accepted
};

class EthernetFieldExitTest : public EthernetFixture,
                              public ::testing::WithParamInterface<FieldExitCase> {};

TEST_P(EthernetFieldExitTest, LeavingAnAddressFieldChecksItsNumber) {
    const FieldExitCase& c = GetParam();
    const auto field = static_cast<EthernetField>(c.field);
    ASSERT_TRUE(ethernet.set_text(field, c.text));
    ethernet.set_focus(EthernetField::PortNumberTxEdit);  // where the operator went
    switch (c.field) {
        case 1:
            ethernet.IPEdit1Exit();
            break;
        case 2:
            ethernet.IPEdit2Exit();
            break;
        case 3:
            ethernet.IPEdit3Exit();
            break;
        default:
            ethernet.IPEdit4Exit();
            break;
    }
    if (c.message == nullptr) {
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(ethernet.view().focus, EthernetField::PortNumberTxEdit);
    } else {
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(ethernet.view().focus, field);
    }
    EXPECT_EQ(ethernet.view().ip_edit(c.field).Text, c.text);  // left as typed
}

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
    interfaces = {{true, true, {"127.0.0.1"}}, {true, false, {"10.20.30.40", "10.20.30.41"}}};
    ethernet.open_connection_window();
    EXPECT_TRUE(ethernet.view().visible);
    EXPECT_EQ(ethernet.view().EnetStatusBar, "Note: Computer's IP Addr = 10.20.30.40");
    EXPECT_EQ(ethernet.view().focus, EthernetField::IPEdit1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EthernetConnectTest, WithoutAnAddressOfItsOwnThePcGetsTheMessageAndAnEmptyBar) {
    interfaces = {{true, true, {"127.0.0.1"}}, {false, false, {"10.20.30.40"}}};
    ethernet.open_connection_window();
    EXPECT_EQ(messages(), std::vector<std::string>{kInvalidAddressOrPort});
    EXPECT_EQ(ethernet.view().EnetStatusBar, "");
    EXPECT_EQ(ethernet.view().focus, EthernetField::IPEdit1);
}

TEST_F(EthernetConnectTest, TheSettingsFileAddressAndPortAreWhatIsConnectedTo) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::accepts, &loader);
    ethernet.set_unit_address({192, 0, 2, 99});
    ethernet.set_unit_address({127, 0, 0, 1});
    ethernet.set_unit_port(3001);
    EXPECT_EQ(ethernet.view().address_texts(), (std::array<std::string, 4>{"127", "0", "0", "1"}));
    EXPECT_EQ(ethernet.view().PortNumberTxEdit.Text, "3001");
    EXPECT_TRUE(connect_from_menu());
}

// quillon-cli and the rehearsal connect without the window: the same attempt, the same checks.
TEST_F(EthernetConnectTest, AFrontEndWithoutTheWindowConnectsToAnAddressAndPort) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::accepts, &loader);

    EXPECT_TRUE(ethernet.connect({127, 0, 0, 1}, 3001));

    EXPECT_EQ(socket().sent(), "\r\r\n");  // the prompt was checked before it answered
    EXPECT_EQ(link_kind, LinkKind::ethernet);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(ethernet.view().address_texts(), (std::array<std::string, 4>{"127", "0", "0", "1"}));
    EXPECT_EQ(ethernet.view().PortNumberTxEdit.Text, "3001");
    EXPECT_FALSE(ethernet.state().connect_in_progress);
}

TEST_F(EthernetConnectTest, AFrontEndWithoutTheWindowHearsWhyNoLinkCameUp) {
    socket().add_peer(kHost, 3001, FakeSocket::PeerKind::never_answers);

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
    bool throw_on_connect = false;
    bool throw_on_send = false;

    void connect_to(const std::string& host, int port) override {
        if (throw_on_connect) {
            throw std::runtime_error("cannot start");
        }
        FakeSocket::connect_to(host, port);
    }
    long send(std::span<const std::uint8_t> bytes) override {
        if (throw_on_send) {
            throw std::runtime_error("send failed");
        }
        return FakeSocket::send(bytes);
    }
};

struct ThrowCase {
    const char* name;
    bool on_connect;
    std::string message;
    bool stays_connected;
};

class EthernetPlatformThrowsTest : public ::testing::TestWithParam<ThrowCase> {
  protected:
    EthernetPlatformThrowsTest()
        : socket(platform.loop()),
          exchange(platform.loop(), platform.serial(), socket, platform.op(), platform.make_timer(),
                   cancel_flag),
          ethernet(platform.loop(), socket, platform.op(), exchange, window, platform.make_timer(),
                   platform.make_timer(), cancel_flag, link_kind, [] {
                       return std::vector<platform::LocalInterface>{{true, false, {"10.0.0.2"}}};
                   }) {
        exchange.set_prompt_char(exchange.state().PromptChar2);
        ethernet.set_unit_address({127, 0, 0, 1});
        ethernet.set_keep_alive(false);
    }

    sim::SimPlatform platform;
    ThrowingSocket socket;
    link::CancelFlag cancel_flag;
    link::LinkKind link_kind = link::LinkKind::none;
    CommandExchange exchange;
    sim::RecordingMainWindow window;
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
    EXPECT_FALSE(exchange.state().probing);
    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_FALSE(exchange.CommandTimer().enabled());
    EXPECT_TRUE(ethernet.FormClose());
    // Nothing left behind fires later.
    platform.loop().run_for(20000);
    EXPECT_EQ(platform.op().messages().size(), 1u);
    EXPECT_EQ(socket.connect_attempts(), GetParam().on_connect ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Where, EthernetPlatformThrowsTest,
    ::testing::Values(ThrowCase{"StartingTheConnection", true, kInvalidAddressOrPort, false},
                      ThrowCase{"DuringThePromptCheck", false, kNotResponding, true}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
