/*
 * Checks the presenter that keeps the connection window's view in step with an Ethernet connection
 * and carries the operator's actions back to it. The tests drive one side and read the other:
 * changes made through `ethernet` show up in presenter.view(), while typing, Connect and
 * Disconnect show up in entered_address(), the socket and the messages. Both sides share the base
 * fixture's connection, and an observer counts the redraws. Peers and interfaces are set up before
 * the window opens.
 */
#include "app/presenters/ethernet_window_presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tests/link/ethernet_fixture.h"

namespace quillon::presenters {
namespace {

using link::EthernetConnection;
using sim::FakeSocket;

// The connection window's presenter over the Ethernet connection as the desktop tool wires it.
class EthernetWindowPresenterTest : public link::EthernetFixture {
  protected:
    // The observer goes in after the presenter is built, so `redraws` counts what a test changes
    // and nothing from construction.
    EthernetWindowPresenterTest() {
        presenter.set_observer([this] { ++redraws; });
    }

    // Puts the five text fields and Connect in one array, so that a half locked window matches
    // neither kAllEnabled nor kAllLocked.
    std::array<bool, 6> controls_enabled() const {
        const EthernetView& view = presenter.view();
        return {view.IPEdit1.enabled, view.IPEdit2.enabled,          view.IPEdit3.enabled,
                view.IPEdit4.enabled, view.PortNumberTxEdit.enabled, view.ConnectButton.enabled};
    }

    EthernetWindowPresenter presenter{ethernet};
    int redraws = 0;
};

constexpr std::array<bool, 6> kAllEnabled{true, true, true, true, true, true};
constexpr std::array<bool, 6> kAllLocked{false, false, false, false, false, false};

TEST_F(EthernetWindowPresenterTest, ShowsTheWindowAsDesignedWithTheConnectionsAddress) {
    // This reference is read again after set_caption, so view() has to hand out the living view; a
    // copy would still show the old caption. The blanks at the end of "Port " and "Connect "
    // belong to the expected texts.
    const EthernetView& view = presenter.view();
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(view.Caption, "Marrowind Inc. :- Quillon - Ethernet");
    EXPECT_EQ(view.Label6, "IP Address");
    EXPECT_EQ(view.Label7, "Port ");
    EXPECT_EQ(view.ConnectButton.Caption, "Connect ");
    EXPECT_FALSE(view.DisconnectButton.visible);
    EXPECT_EQ(view.address_texts(), (std::array<std::string, 4>{"127", "0", "0", "1"}));
    EXPECT_EQ(view.PortNumberTxEdit.Text, "3000");
    EXPECT_EQ(controls_enabled(), kAllEnabled);

    presenter.set_caption("KVT :- Ethernet Connection");
    EXPECT_EQ(view.Caption, "KVT :- Ethernet Connection");
    EXPECT_EQ(redraws, 1);
}

TEST_F(EthernetWindowPresenterTest, AnAddressGivenToTheConnectionShowsInTheFields) {
    ethernet.set_unit_address({10, 20, 30, 40});
    ethernet.set_unit_port(4001);

    EXPECT_EQ(presenter.view().address_texts(),
              (std::array<std::string, 4>{"10", "20", "30", "40"}));
    EXPECT_EQ(presenter.view().PortNumberTxEdit.Text, "4001");
    // One redraw for the address, although it fills four fields, and one for the port.
    EXPECT_EQ(redraws, 2);
}

struct TypedCase {
    const char* name;
    EthernetField field;
    std::string text;
    bool accepted;
};

// A field takes 3 characters for an address number and 5 for the port; a longer text is
// refused and the field keeps its text.
TEST_F(EthernetWindowPresenterTest, WhatTheOperatorTypesReachesTheConnectionWithinTheFieldsLength) {
    // The rows run on one fixture and build on each other: IPEdit2 holds "255" when "1000" is
    // refused, so it must still show "255" afterwards. "x1" goes through because typing judges the
    // length and not the digits.
    const std::vector<TypedCase> cases{
        {"number", EthernetField::IPEdit2, "255", true},
        {"number too long", EthernetField::IPEdit2, "1000", false},
        {"number as typed", EthernetField::IPEdit4, "x1", true},
        {"port", EthernetField::PortNumberTxEdit, "65535", true},
        {"port too long", EthernetField::PortNumberTxEdit, "300000", false},
        {"no field", EthernetField::none, "1", false},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const link::EnteredAddress before = ethernet.entered_address();
        // Copied by value, because a reference to the view would change along with it and compare
        // equal to itself.
        const EthernetView view_before = presenter.view();
        const int redraws_before = redraws;

        EXPECT_EQ(presenter.type_text(c.field, c.text), c.accepted);

        const EthernetView& view = presenter.view();
        if (!c.accepted) {
            EXPECT_EQ(ethernet.entered_address(), before);
            EXPECT_EQ(view.address_texts(), view_before.address_texts());
            EXPECT_EQ(view.PortNumberTxEdit.Text, view_before.PortNumberTxEdit.Text);
            EXPECT_EQ(redraws, redraws_before);
            continue;
        }
        const link::EnteredAddress typed{view.address_texts(), view.PortNumberTxEdit.Text};
        EXPECT_EQ(ethernet.entered_address(), typed);
        // ip_edit takes the enum's value as its index; the port's text is another member of the
        // view, so it is read on its own branch.
        EXPECT_EQ(c.field == EthernetField::PortNumberTxEdit
                      ? view.PortNumberTxEdit.Text
                      : view.ip_edit(static_cast<int>(c.field)).Text,
                  c.text);
        EXPECT_EQ(redraws, redraws_before + 1);
    }
}

TEST_F(EthernetWindowPresenterTest, OpeningShowsThePcsAddressAndPutsTheFocusOnTheFirstNumber) {
    interfaces = {{true, false, {"10.20.30.40"}}};
    // The focus starts on another field, so finding it on IPEdit1 proves that opening moved it.
    presenter.focus_field(EthernetField::IPEdit3);

    ethernet.open_connection_window();

    EXPECT_TRUE(presenter.view().visible);
    EXPECT_EQ(presenter.view().EnetStatusBar, "Note: Computer's IP Addr = 10.20.30.40");
    EXPECT_EQ(presenter.view().focus, EthernetField::IPEdit1);
}

TEST_F(EthernetWindowPresenterTest, OnlyARefusedNumberTakesTheFocusBackToItsField) {
    ethernet.open_connection_window();
    // "256" has three characters and so passes type_text; the range is judged by leave_field,
    // which keeps the refused text in the field.
    ASSERT_TRUE(presenter.type_text(EthernetField::IPEdit2, "256"));
    presenter.focus_field(EthernetField::IPEdit2);

    presenter.leave_field(EthernetField::IPEdit2);
    EXPECT_EQ(messages(), std::vector<std::string>{link::kAddressNumberRange});
    EXPECT_EQ(presenter.view().focus, EthernetField::IPEdit2);
    EXPECT_EQ(presenter.view().IPEdit2.Text, "256");

    ASSERT_TRUE(presenter.type_text(EthernetField::IPEdit2, "25"));
    presenter.leave_field(EthernetField::IPEdit2);
    EXPECT_EQ(presenter.view().focus, EthernetField::none);

    // The port is checked only when Connect is pressed.
    ASSERT_TRUE(presenter.type_text(EthernetField::PortNumberTxEdit, "x"));
    presenter.focus_field(EthernetField::PortNumberTxEdit);
    presenter.leave_field(EthernetField::PortNumberTxEdit);
    EXPECT_EQ(presenter.view().focus, EthernetField::none);
    // Still the single message about 256: neither the corrected number nor the port "x" added one.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(EthernetWindowPresenterTest, ARefusedPortTakesTheFocusToThePortField) {
    ethernet.open_connection_window();
    // Five characters fit the port field, so the refusal comes from press_connect, before the
    // socket is asked to connect.
    ASSERT_TRUE(presenter.type_text(EthernetField::PortNumberTxEdit, "99999"));

    presenter.press_connect();

    EXPECT_EQ(messages(), std::vector<std::string>{link::kPortTooHigh});
    EXPECT_EQ(presenter.view().focus, EthernetField::PortNumberTxEdit);
    EXPECT_EQ(socket().connect_attempts(), 0);
}

TEST_F(EthernetWindowPresenterTest, TheWindowIsLockedAndStaysOpenWhileAnAttemptRuns) {
    add_unit(FakeSocket::PeerKind::never_answers);
    ethernet.open_connection_window();
    // Both stay empty until the posted call runs, so the comparisons below also fail if it has not
    // run when press_connect returns.
    std::optional<std::array<bool, 6>> during_attempt;
    std::optional<bool> closed_during_attempt;
    // Queued before the attempt and due shortly after it starts, so it runs while press_connect is
    // still waiting for the silent peer.
    platform.loop().post(now() + 100, [&] {
        during_attempt = controls_enabled();
        closed_during_attempt = presenter.request_close();
    });

    presenter.press_connect();

    EXPECT_EQ(during_attempt, kAllLocked);
    EXPECT_EQ(closed_during_attempt, false);
    EXPECT_EQ(messages(), std::vector<std::string>{link::kCannotConnect});
    EXPECT_EQ(controls_enabled(), kAllEnabled);
    EXPECT_TRUE(presenter.view().visible);
    EXPECT_TRUE(presenter.request_close());
    EXPECT_FALSE(presenter.view().visible);
}

TEST_F(EthernetWindowPresenterTest, TheLinkMadeHidesTheWindowAndKeepsItLockedUntilItCloses) {
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    ethernet.open_connection_window();

    presenter.press_connect();

    ASSERT_TRUE(socket().is_connected());
    EXPECT_FALSE(presenter.view().visible);
    // Hiding and locking are separate: the new link hides the window, but the controls stay locked
    // until the disconnect.
    EXPECT_EQ(controls_enabled(), kAllLocked);

    ethernet.disconnect_by_operator();
    EXPECT_EQ(controls_enabled(), kAllEnabled);
}

TEST_F(EthernetWindowPresenterTest, DisconnectClosesTheSocketAndUnlocksTheWindow) {
    add_unit(FakeSocket::PeerKind::accepts, &loader);
    ASSERT_TRUE(connect_from_menu());

    presenter.press_disconnect();

    EXPECT_FALSE(socket().is_connected());
    EXPECT_EQ(controls_enabled(), kAllEnabled);
}

TEST_F(EthernetWindowPresenterTest, AWindowGoneHearsNothingMore) {
    // The optional lets the test end this presenter while the connection lives on; the fixture's
    // own presenter keeps listening.
    std::optional<EthernetWindowPresenter> shortlived;
    shortlived.emplace(ethernet);
    shortlived.reset();
    // A presenter still told would be written after its end, which the sanitizers report.
    ethernet.open_connection_window();
    ethernet.set_unit_port(4001);
    EXPECT_TRUE(ethernet.state().connection_window_open);
    EXPECT_EQ(ethernet.entered_address().port, "4001");
}

}  // namespace
}  // namespace quillon::presenters
