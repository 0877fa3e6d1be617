/*
 * Runs the serial port selection against a simulated platform, where each COM number stands for a
 * device that may be missing, held elsewhere, silent or answering. A check adds the ports it
 * needs, calls one entry point such as process_com, select_com, open_com or search_all_ports, then
 * compares the port left open with the window, the messages and the selection's own state. The
 * fixture hands one exchange, one window and one link_kind to the selection, so a probe's effects
 * show up in all three. Ports have to be added before the call that looks for them. Parameterised
 * tables cover the outcomes of the COM menu, the None entry and the fallback open.
 */
#include "link/serial_port_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/link/fake_ethernet.h"
#include "tests/support/case_name.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {
namespace {

using platform::PortPresence;
using sim::UnitOptions;

constexpr const char* kCannotReachThruCom =
    "Unable to open Hardware thru COM ports. Select new COM port/check RS232 connection before "
    "proceeding";

// COM numbers start at 1 and the device names at 0, so COM 3 is /dev/ttyS2. The selection is built
// with posix naming, and the devices added here must carry the same names or it would find no
// port.
std::string device_of(int com_number) {
    return "/dev/ttyS" + std::to_string(com_number - 1);
}

// The main window as the selection sees it: what it was told, in order.

class SelectionTest : public ::testing::Test {
  protected:
    // The port name lookup returns nothing, so names come from the posix rule alone. The awaited
    // character starts as PromptChar2, which means that a '#' found there after a probe was put
    // there by the probe and is not a leftover from the setup.
    SelectionTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          selection(platform.loop(), platform.serial(), platform.op(), exchange, window, link_kind,
                    ComPortNames([](std::string_view) { return std::optional<std::string>(); },
                                 ComPortNames::Naming::posix)) {
        exchange.set_prompt_char(exchange.state().PromptChar2);
        silent.silent = true;
        loader.start_in_loader = true;
    }

    // A null unit gives a port with nothing attached to it. Presence is separate from the unit, so
    // a port can exist and still be held by another program.
    void add_port(int com_number, const UnitOptions* unit = nullptr,
                  PortPresence presence = PortPresence::available) {
        platform.serial().add_device(device_of(com_number), unit, presence);
    }
    int opens(int com_number) { return platform.serial().open_count(device_of(com_number)); }
    // Checks the device name as well as the open state, because a search that fails can leave a
    // different port open from the one expected.
    bool open_on(int com_number) {
        return platform.serial().is_open() && platform.serial().device() == device_of(com_number);
    }
    std::vector<std::string> messages() { return platform.op().messages(); }

    // Members are built in the order they are declared. The exchange needs the platform and
    // cancel_flag, and the selection needs the exchange, window and link_kind, so those have to
    // stay above it.
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    CommandExchange exchange;
    sim::RecordingMainWindow window;
    link::LinkKind link_kind = link::LinkKind::none;
    SerialPortSelection selection;
    UnitOptions answering;  // prompt "#", as on its command line
    UnitOptions silent;
    UnitOptions loader;  // answers only with ">"
};

// --- The probe and the search -------------------------------------------------------------

TEST_F(SelectionTest, ASearchStopsAtTheFirstPortThatAnswersAndOpensNoneAboveIt) {
    add_port(1, &silent);
    add_port(3, &answering);
    add_port(4, &answering);

    EXPECT_EQ(selection.process_com(), 1);

    EXPECT_EQ(opens(1), 1);
    EXPECT_EQ(opens(3), 1);
    EXPECT_EQ(opens(4), 0);
    EXPECT_TRUE(open_on(3));
    EXPECT_EQ(selection.state().last_com_port, 3);
    EXPECT_EQ(window.view().ComNumberLabel, "3");
    EXPECT_EQ(window.view().ComBaudLabel, "38400");
    EXPECT_TRUE(window.view().ComCheckBox.checked);
    EXPECT_FALSE(window.view().Ethernet1.enabled);
    EXPECT_FALSE(window.view().InfoForm.visible);
    EXPECT_EQ(link_kind, LinkKind::serial);
    EXPECT_EQ(window.statuses, std::vector<std::string>{"Established communication on COM 3"});
    // The hourglass is switched on once and off once for the whole search, not once per port.
    EXPECT_EQ(window.hourglass, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window.hourglass_shown());
    EXPECT_EQ(exchange.state().prompt_end_char, '#');
    EXPECT_FALSE(exchange.state().probing);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SelectionTest, ASearchOverPortsThatOpenButDoNotAnswerLeavesTheLastOneOpen) {
    add_port(1, &silent);
    add_port(2, &silent);
    add_port(5, &silent);
    add_port(15, &answering);  // beyond the search

    const auto start = platform.loop().now_ms();
    EXPECT_EQ(selection.process_com(), -1);

    // Each existing port costs two short waits of 8 ticks.
    EXPECT_GE(platform.loop().now_ms() - start, 3 * 2 * platform::ticks_to_ms(8));
    EXPECT_EQ(opens(1), 1);
    EXPECT_EQ(opens(2), 1);
    EXPECT_EQ(opens(5), 1);
    EXPECT_EQ(opens(15), 0);
    EXPECT_TRUE(open_on(5));
    // The two numbers record different things: port_number is the port opened last, here 5, while
    // last_com_port changes only when a unit answers and so is still 0.
    EXPECT_EQ(selection.state().port_number, 5);
    EXPECT_EQ(selection.state().last_com_port, 0);
    EXPECT_EQ(window.view().ComNumberLabel, "None");
    EXPECT_FALSE(window.view().ComCheckBox.checked);
    EXPECT_TRUE(window.view().Ethernet1.enabled);
    EXPECT_EQ(link_kind, LinkKind::none);
    EXPECT_TRUE(window.statuses.empty());
    EXPECT_FALSE(window.hourglass_shown());
    EXPECT_TRUE(messages().empty());
    // Both prompt characters were tried on every port, "\r" each time.
    EXPECT_EQ(platform.serial().unit(device_of(2))->lines(), (std::vector<std::string>{"", ""}));
}

// The loader ignores the first try, which awaits '#', and answers the second, which awaits '>'.
// Two empty lines at the unit show that both tries were made, and the character that worked stays
// set for the commands that follow.
TEST_F(SelectionTest, AProbeAnsweredOnlyByPromptChar2LeavesItTheAwaitedCharacter) {
    add_port(2, &loader);
    exchange.set_prompt_char(0);

    EXPECT_EQ(selection.check_com(2), 1);

    EXPECT_EQ(exchange.state().prompt_end_char, '>');
    EXPECT_EQ(platform.serial().unit(device_of(2))->lines(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(selection.state().last_com_port, 2);
}

TEST_F(SelectionTest, TheNoticeWindowShowsThePortAndBaudWhileTheProbeWaits) {
    add_port(3, &answering);
    selection.set_baud_from_menu(9600);
    std::optional<presenters::NoticeWindow> seen;
    // The notice is visible only while check_com runs, so it is copied from inside the unit's line
    // callback, at the moment the probe's "\r" arrives. Looking after the call would find it
    // hidden again.
    platform.serial().unit(device_of(3))->on_line = [&](const std::string&) {
        seen = window.view().InfoForm;
    };

    selection.check_com(3);

    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->visible);
    EXPECT_EQ(seen->Label1, "Checking COM Port 3, Baud 9600. Please wait....");
    EXPECT_FALSE(window.view().InfoForm.visible);
}

// An unchanged pump count proves that a missing port costs no waiting at all. COM 0 is refused in
// the same way, and port_number keeps its initial 1 because nothing was opened.
TEST_F(SelectionTest, AMissingPortIsNotTouchedAndShowsNoNotice) {
    const auto pumps = platform.loop().pumps();
    EXPECT_EQ(selection.check_com(4), -1);
    EXPECT_EQ(selection.check_com(0), -1);
    EXPECT_EQ(platform.loop().pumps(), pumps);
    EXPECT_EQ(window.view().InfoForm.Label1, presenters::NoticeWindow::kInitialCaption);
    EXPECT_EQ(selection.state().port_number, 1);
    EXPECT_TRUE(messages().empty());
}

// The result 0 sets a port that failed during the probe apart from -1 for a port that does not
// exist. An Ethernet link is on offer here so that connects staying at 0 means the exchange did
// not fall back to it.
TEST_F(SelectionTest, APortThatVanishesDuringTheProbeIsReportedAndNoOtherLinkIsTried) {
    FakeEthernet ethernet(platform, exchange);
    exchange.set_ethernet(&ethernet);
    UnitOptions vanishing;
    vanishing.drop_after_bytes = 0;
    add_port(1, &vanishing);

    EXPECT_EQ(selection.check_com(1), 0);

    EXPECT_EQ(messages(), std::vector<std::string>{"Note: COM Port #1 is not responding."});
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(ethernet.connects, 0);
    EXPECT_FALSE(exchange.state().probing);
    // The exchange belongs to the fixture and outlives the local ethernet object, so the pointer
    // is taken back before that object is destroyed. The checks above are EXPECTs, which do not
    // return early and skip this line.
    exchange.set_ethernet(nullptr);
}

// --- The COM menu -------------------------------------------------------------------------

struct SelectCase {
    const char* name;
    std::optional<PortPresence> presence;  // of COM 3; nothing: no such port
    bool unit_answers;
    const char* label;
    bool buttons_enabled;
    bool monitoring;
    std::vector<std::string> messages;
};

class SelectComTest : public SelectionTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectComTest, ReportsTheOutcomeAndLeavesTheButtonsAccordingly) {
    const SelectCase& c = GetParam();
    // Without a presence no device is added at all, which is how the NoSuchPort row differs from a
    // port that exists but is in use.
    if (c.presence) {
        add_port(3, c.unit_answers ? &answering : &silent, *c.presence);
    }

    selection.select_com(3);

    EXPECT_EQ(window.view().ComNumberLabel, c.label);
    EXPECT_EQ(window.buttons_enabled, c.buttons_enabled);
    EXPECT_EQ(selection.line_lights().lights().monitoring, c.monitoring);
    EXPECT_EQ(messages(), c.messages);
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_EQ(window.statuses.front(), "Checking COM 3.... Please wait.... ");
    EXPECT_EQ(window.last_status(),
              c.unit_answers ? "Established communication on COM 3" : kCannotReachThruCom);
    EXPECT_EQ(window.terminal_clears, c.unit_answers ? 1 : 0);
    EXPECT_EQ(window.view().ComCheckBox.checked, c.unit_answers);
    EXPECT_EQ(window.ethernet_hides, 1);
    EXPECT_FALSE(window.hourglass_shown());
}

// Three of the four rows expect this text. For a port in use it comes second, after the note about
// other applications, and the messages are compared in order.
const std::string kCannotEstablish3 =
    "Error! Cannot establish communication using COM 3. Please check RS232 connection";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SelectComTest,
    ::testing::Values(
        SelectCase{"UnitAnswers", PortPresence::available, true, "3", true, true, {}},
        // The operator can still reach the port through the terminal.
        SelectCase{"PortWithoutUnit",
                   PortPresence::available,
                   false,
                   "3",
                   true,
                   true,
                   {kCannotEstablish3}},
        SelectCase{"PortHeldByAnotherProgram",
                   PortPresence::in_use,
                   false,
                   "3",
                   true,
                   true,
                   {"Note: COM Port #3 is not responding/being used by other applications.",
                    kCannotEstablish3}},
        SelectCase{"NoSuchPort", std::nullopt, false, "None", false, false, {kCannotEstablish3}}),
    sim::CaseName());

// One open and two empty lines show that the second choice probes the unit over the port that is
// already open. An answering unit needs just one line per probe, since '#' is tried first.
TEST_F(SelectionTest, SelectingThePortAlreadyOpenProbesItAgainWithoutClosingIt) {
    add_port(2, &answering);
    selection.select_com(2);
    ASSERT_TRUE(open_on(2));

    selection.select_com(2);

    EXPECT_EQ(opens(2), 1);
    EXPECT_TRUE(open_on(2));
    EXPECT_EQ(platform.serial().unit(device_of(2))->lines(), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(window.last_status(), "Established communication on COM 2");
    EXPECT_TRUE(messages().empty());
}

// The label speaks of the choice that failed, not of the line: it says "None" while COM 1 stays
// open and port_number stays 1.
TEST_F(SelectionTest, SelectingAMissingPortDisablesTheButtonsButKeepsTheOpenPort) {
    add_port(1, &answering);
    selection.select_com(1);
    ASSERT_TRUE(open_on(1));

    selection.select_com(9);

    EXPECT_TRUE(open_on(1));
    EXPECT_EQ(opens(1), 1);
    EXPECT_EQ(selection.state().port_number, 1);
    EXPECT_EQ(window.view().ComNumberLabel, "None");
    EXPECT_EQ(window.buttons_enabled, false);
    EXPECT_EQ(messages(),
              std::vector<std::string>{
                  "Error! Cannot establish communication using COM 9. Please check RS232 "
                  "connection"});
}

// The first choice leaves '#' as the awaited character, but the loader on COM 2 answers with '>'.
// The second probe therefore has to try both characters again instead of keeping the one that
// worked on COM 1.
TEST_F(SelectionTest, SelectingAnotherPortMovesTheOpenPortToIt) {
    add_port(1, &answering);
    add_port(2, &loader);
    selection.select_com(1);

    selection.select_com(2);

    EXPECT_TRUE(open_on(2));
    EXPECT_EQ(selection.state().last_com_port, 2);
    EXPECT_EQ(window.view().ComNumberLabel, "2");
}

// --- None, Search, the fallback open and the hidden check box ----------------------------

struct NoneCase {
    const char* name;
    bool unit_found_before;
    const char* status;
};

class NoneMenuTest : public SelectionTest, public ::testing::WithParamInterface<NoneCase> {};

TEST_P(NoneMenuTest, ClosesThePortAndNamesTheLastPortThatAnswered) {
    add_port(4, &answering);
    // Opening the device directly bypasses the selection, so a port is open to be closed but no
    // answer was ever recorded, and the status must say "Never". Going through select_com records
    // COM 4.
    if (GetParam().unit_found_before) {
        selection.select_com(4);
    } else {
        ASSERT_TRUE(platform.serial().open(device_of(4)).ok);
    }
    // select_com has already written status lines; clearing them lets the check below demand
    // exactly one line from choose_no_port.
    window.statuses.clear();

    selection.choose_no_port();

    EXPECT_EQ(window.statuses, std::vector<std::string>{GetParam().status});
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(selection.state().port_number, 0);
    EXPECT_EQ(window.view().ComNumberLabel, "None");
    EXPECT_TRUE(window.view().Ethernet1.enabled);
    EXPECT_EQ(window.buttons_enabled, false);
    EXPECT_EQ(window.progress_hides, 1);
    EXPECT_FALSE(window.hourglass_shown());
}

INSTANTIATE_TEST_SUITE_P(
    History, NoneMenuTest,
    ::testing::Values(NoneCase{"NeverFound", false,
                               "Note: Last successful COM port used is: Never"},
                      NoneCase{"FoundOnCom4", true, "Note: Last successful COM port used is: 4"}),
    sim::CaseName());

// A search that succeeds has the same effect on buttons and lights as a successful choice from the
// menu, and it also disables the COM check box.
TEST_F(SelectionTest, SearchThatFindsTheUnitEnablesTheButtonsAndTheLights) {
    add_port(2, &answering);

    selection.search_all_ports();

    EXPECT_TRUE(open_on(2));
    EXPECT_FALSE(window.view().ComCheckBox.enabled);
    EXPECT_TRUE(selection.line_lights().lights().monitoring);
    EXPECT_EQ(window.buttons_enabled, true);
}

// The rows separate having no configured number from having one whose port is missing. In the
// first row COM 6 exists, yet it stays closed because ComPortNumber is 0. When the configured port
// does open, the status is still the fallback text, since no unit has been heard.
struct OpenComCase {
    const char* name;
    int ComPortNumber;
    bool configured_port_exists;
    bool after_none;  // the port number is 0
    const char* status;
    bool open_on_configured;
    const char* label;
};

class OpenComTest : public SelectionTest, public ::testing::WithParamInterface<OpenComCase> {};

TEST_P(OpenComTest, OpensTheConfiguredPortWithTheButtonsDisabled) {
    const OpenComCase& c = GetParam();
    if (c.configured_port_exists) {
        add_port(6, &silent);
    }
    if (c.after_none) {
        selection.choose_no_port();
    }
    selection.line_lights().set_monitoring(true);
    selection.state().ComPortNumber = c.ComPortNumber;
    // buttons_enabled is optional, and an empty one does not equal false. Resetting it drops the
    // value that choose_no_port may have set, so the check below passes only if open_com itself
    // disables the buttons.
    window.buttons_enabled.reset();

    selection.open_com();

    EXPECT_EQ(window.last_status(), c.status);
    EXPECT_EQ(open_on(6), c.open_on_configured);
    EXPECT_EQ(window.view().ComNumberLabel, c.label);
    EXPECT_EQ(window.buttons_enabled, false);
    // No prompt is awaited: nothing goes to the unit.
    EXPECT_EQ(platform.serial().transmitted(), "");
}

constexpr const char* kFallbackOpen =
    "Error opening Hardware via COM ports. Select new COM port/check RS232 connection before "
    "proceeding";

INSTANTIATE_TEST_SUITE_P(
    Configurations, OpenComTest,
    ::testing::Values(
        OpenComCase{"NoPortConfigured", 0, true, false,
                    "Unable to open Hardware through COM ports. Select new COM port before "
                    "proceeding",
                    false, "None"},
        OpenComCase{"ConfiguredPortOpens", 6, true, false, kFallbackOpen, true, "6"},
        OpenComCase{"ConfiguredPortMissingAfterNone", 6, false, true, kFallbackOpen, false,
                    "None"}),
    sim::CaseName());

// CTS is checked along with monitoring because turning the lights off must also clear what they
// last showed, even though a port is now open.
TEST_F(SelectionTest, TheFallbackOpenTurnsTheLightsOff) {
    add_port(6, &silent);
    selection.state().ComPortNumber = 6;
    selection.line_lights().set_monitoring(true);
    selection.open_com();
    EXPECT_FALSE(selection.line_lights().lights().monitoring);
    EXPECT_FALSE(selection.line_lights().lights().CTS);
}

// The search tries COM 2, then COM 6, and would leave COM 6 open. The fallback then moves to the
// configured COM 2, so the label must read "2" and not the last port probed.
TEST_F(SelectionTest, AFailedSearchFollowedByTheFallbackShowsThePortItLeftOpen) {
    add_port(2, &silent);
    add_port(6, &silent);
    selection.state().ComPortNumber = 2;

    selection.search_all_ports();

    EXPECT_TRUE(open_on(2));
    EXPECT_EQ(window.view().ComNumberLabel, "2");
    EXPECT_EQ(window.last_status(), kFallbackOpen);
    EXPECT_EQ(window.buttons_enabled, false);
}

// The status line says no port could be opened and the label says "None": the port the
// search left open must not go on showing what a unit that never answered sends.
TEST_F(SelectionTest, AFailedSearchWithNoPortConfiguredLeavesNoPortOpen) {
    UnitOptions flooding;
    flooding.flood_bytes = 100'000;
    add_port(1, &flooding);
    selection.state().ComPortNumber = 0;

    selection.search_all_ports();

    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(window.view().ComNumberLabel, "None");
    EXPECT_EQ(window.last_status(),
              "Unable to open Hardware through COM ports. Select new COM port before proceeding");
    EXPECT_EQ(window.buttons_enabled, false);
}

// Unlike a failed search from the menu with a port configured, a failed tick leaves no port open.
// The box goes back to unticked so that it agrees with the closed port.
TEST_F(SelectionTest, TickingUseComWithNoAnsweringPortUnticksItAndClosesThePort) {
    add_port(1, &silent);

    selection.set_use_com(true);

    EXPECT_FALSE(window.view().ComCheckBox.checked);
    EXPECT_FALSE(platform.serial().is_open());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Unable to use Com Ports. Please make sure no one else is "
                                       "using the Hardware thru the Com Ports"});
}

TEST_F(SelectionTest, UntickingUseComClosesThePortAndTickingItAgainSearches) {
    add_port(1, &answering);
    selection.select_com(1);
    ASSERT_TRUE(window.view().ComCheckBox.checked);

    selection.set_use_com(false);
    EXPECT_FALSE(platform.serial().is_open());

    selection.set_use_com(true);
    EXPECT_TRUE(open_on(1));
    // The first open comes from select_com and the second from the search, since unticking closed
    // the port in between.
    EXPECT_EQ(opens(1), 2);
}

// --- Baud menu and lights -------------------------------------------------------------------

TEST_F(SelectionTest, TheBaudMenuChangesAnOpenPortAtOnceAndProbesNothing) {
    add_port(1, &answering);
    // The port is opened behind the selection's back so that no probe has written anything yet.
    // The empty list of writes below then shows that the baud change sent nothing, and the single
    // open shows that the port was not reopened.
    ASSERT_TRUE(platform.serial().open(device_of(1)).ok);

    selection.set_baud_from_menu(115200);

    EXPECT_EQ(platform.serial().line_settings().baud, 115200);
    EXPECT_EQ(window.view().ComBaudLabel, "115200");
    EXPECT_TRUE(platform.serial().writes().empty());
    EXPECT_EQ(opens(1), 1);
}

TEST_F(SelectionTest, TheLightsFollowTheLinesOnlyWhileMonitoring) {
    add_port(1);
    ASSERT_TRUE(platform.serial().open(device_of(1)).ok);
    // This is a reference to the live lights, so each refresh below can be read through it without
    // fetching them again.
    const auto& lights = selection.line_lights().lights();
    platform.serial().set_dcd(false);

    // Switching monitoring on reads the lines at once: CTS is already lit without a refresh, and
    // DCD is dark because it was dropped beforehand.
    selection.line_lights().set_monitoring(true);
    EXPECT_TRUE(lights.CTS);
    EXPECT_FALSE(lights.DCD);
    EXPECT_FALSE(lights.RXD);

    platform.serial().inject("x");
    platform.loop().pump();
    // RXD stays lit for one refresh after bytes arrive. The next refresh finds nothing new and
    // puts it out, so the light blinks instead of sticking.
    selection.line_lights().refresh();
    EXPECT_TRUE(lights.RXD);
    selection.line_lights().refresh();
    EXPECT_FALSE(lights.RXD);

    // Output is stalled so that the three bytes are still waiting when refresh looks; otherwise
    // they could be gone before TXD had a chance to light.
    platform.serial().stall_output(true);
    ASSERT_TRUE(platform.serial().write(std::string("abc")));
    selection.line_lights().refresh();
    EXPECT_TRUE(lights.TXD);

    selection.line_lights().set_monitoring(false);
    EXPECT_FALSE(lights.CTS);
    EXPECT_FALSE(lights.TXD);
}

}  // namespace
}  // namespace quillon::link
