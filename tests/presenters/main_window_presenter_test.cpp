/*
 * Checks how the main window's presenter splits the engine's events: some become a direct call on
 * the window, others change a view that the window draws. WindowCalls records the direct calls,
 * and a MainWindowView holds the rest. The two tables run their events through the EngineEvents
 * interface, with a new window and presenter for each row, and a last test pins the view before
 * any event. A new event needs a row in the table that matches its kind.
 */
#include "app/presenters/main_window_presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillon::presenters {
namespace {

// Writes down what the main window was asked to do, one word a call.
class WindowCalls : public MainWindowHelpers {
  public:
    // Kept in call order, so a comparison with the expected list also catches a wrong order, a
    // repeat or an extra call.
    std::vector<std::string> calls;

    void set_status(const std::string& text) override { calls.push_back("status " + text); }
    void enable_btns() override { calls.emplace_back("enable_btns"); }
    void disable_btns() override { calls.emplace_back("disable_btns"); }
    // One function stands for two actions, so the flag picks the word: true gives "hourglass" and
    // false gives "arrow".
    void show_hourglass(bool busy) override { calls.emplace_back(busy ? "hourglass" : "arrow"); }
    void clear_terminal() override { calls.emplace_back("clear_terminal"); }
    void focus_terminal() override { calls.emplace_back("focus_terminal"); }
    void hide_progress_window() override { calls.emplace_back("hide_progress_window"); }
    void hide_ethernet_window() override { calls.emplace_back("hide_ethernet_window"); }
};

struct EventCase {
    const char* name;
    // Takes the interface and not the presenter, so a row can use nothing but what the engine
    // itself could call.
    std::function<void(link::EngineEvents&)> event;
    std::vector<std::string> window_calls;
};

TEST(MainWindowPresenter, EachEventReachesTheMainWindowAsItsOwnAction) {
    // The boolean events come in pairs, since true and false lead to different calls or words:
    // runs_enabled(true) must give enable_btns and runs_enabled(false) disable_btns.
    const std::vector<EventCase> cases{
        {"status",
         [](link::EngineEvents& e) { e.status("Ethernet connection closed"); },
         {"status Ethernet connection closed"}},
        {"runs enabled", [](link::EngineEvents& e) { e.runs_enabled(true); }, {"enable_btns"}},
        {"runs disabled", [](link::EngineEvents& e) { e.runs_enabled(false); }, {"disable_btns"}},
        {"busy", [](link::EngineEvents& e) { e.busy(true); }, {"hourglass"}},
        {"idle", [](link::EngineEvents& e) { e.busy(false); }, {"arrow"}},
        {"terminal cleared",
         [](link::EngineEvents& e) { e.terminal_cleared(); },
         {"clear_terminal"}},
        {"terminal focus",
         [](link::EngineEvents& e) { e.terminal_focus_wanted(); },
         {"focus_terminal"}},
        {"link closed", [](link::EngineEvents& e) { e.link_closed(); }, {"hide_progress_window"}},
        {"serial selection",
         [](link::EngineEvents& e) { e.serial_selection_started(); },
         {"hide_ethernet_window"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so calls recorded for one event cannot satisfy or spoil the next. The
        // presenter is built on the window and therefore comes second.
        WindowCalls window;
        MainWindowPresenter presenter(window);
        c.event(presenter);
        EXPECT_EQ(window.calls, c.window_calls);
    }
}

struct ViewCase {
    const char* name;
    // May raise several events in a row; `shows` then judges the view they leave behind, not the
    // steps between.
    std::function<void(link::EngineEvents&)> events;
    std::function<bool(const MainWindowView&)> shows;
};

TEST(MainWindowPresenter, TheEventsOfTheLinkAndOfATransferBuildTheWindowsView) {
    const std::vector<ViewCase> cases{
        {"a probe shows its port and baud in the notice window",
         [](link::EngineEvents& e) { e.port_probe_started(3, 9600); },
         [](const MainWindowView& v) {
             return v.InfoForm.visible &&
                    v.InfoForm.Label1 == "Checking COM Port 3, Baud 9600. Please wait....";
         }},
        {"the end of a probe hides the notice and keeps its text",
         [](link::EngineEvents& e) {
             // The port and baud differ from the row above, so a text with fixed numbers could not
             // pass both.
             e.port_probe_started(12, 115200);
             e.port_probe_ended();
         },
         [](const MainWindowView& v) {
             return !v.InfoForm.visible &&
                    v.InfoForm.Label1 == "Checking COM Port 12, Baud 115200. Please wait....";
         }},
        {"a port by its number", [](link::EngineEvents& e) { e.com_port_shown(14); },
         [](const MainWindowView& v) { return v.ComNumberLabel == "14"; }},
        {"no port as None",
         [](link::EngineEvents& e) {
             // A new view already says "None", so port 2 is shown first; only then does "None"
             // prove that port 0 replaced the earlier number.
             e.com_port_shown(2);
             e.com_port_shown(0);
         },
         [](const MainWindowView& v) { return v.ComNumberLabel == "None"; }},
        {"the baud", [](link::EngineEvents& e) { e.baud_shown(1200); },
         [](const MainWindowView& v) { return v.ComBaudLabel == "1200"; }},
        {"Use COM ticked and locked",
         [](link::EngineEvents& e) {
             // Locking must not undo the tick: the box ends up both checked and disabled.
             e.use_com_ticked(true);
             e.use_com_locked();
         },
         [](const MainWindowView& v) { return v.ComCheckBox.checked && !v.ComCheckBox.enabled; }},
        {"Ethernet closed by a unit on a COM port",
         [](link::EngineEvents& e) { e.ethernet_allowed(false); },
         [](const MainWindowView& v) { return !v.Ethernet1.enabled && v.Ethernet1.visible; }},
        {"a file going out hides both link menus",
         [](link::EngineEvents& e) { e.link_changes_allowed(false); },
         [](const MainWindowView& v) {
             // Visible and enabled are independent flags. A transfer hides the two menus, while
             // Ethernet1 stays enabled underneath and the terminal still takes typing.
             return !v.ConfigMenu.visible && !v.Ethernet1.visible && v.Ethernet1.enabled &&
                    v.AdTerminal1.enabled;
         }},
        {"an Ethernet link up closes the choice of another",
         [](link::EngineEvents& e) {
             // Two events share the work: ethernet_up(true) ticks the box, and
             // link_choice_allowed(false) disables EnetConnect1 and ConfigMenu without hiding the
             // menu.
             e.ethernet_up(true);
             e.link_choice_allowed(false);
         },
         [](const MainWindowView& v) {
             return v.EthernetCheckBox.checked && !v.EthernetCheckBox.enabled &&
                    !v.EnetConnect1.enabled && !v.ConfigMenu.enabled && v.ConfigMenu.visible;
         }},
        {"the terminal closed to typing", [](link::EngineEvents& e) { e.typing_allowed(false); },
         [](const MainWindowView& v) { return !v.AdTerminal1.enabled && v.ConfigMenu.visible; }},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowCalls window;
        MainWindowPresenter presenter(window);
        int redraws = 0;
        // Set before the events run, so that the redraws they cause are counted.
        presenter.set_observer([&] { ++redraws; });
        c.events(presenter);
        EXPECT_TRUE(c.shows(presenter.view()));
        // No exact number is asked for, because a row may raise one event or two.
        EXPECT_GT(redraws, 0);
        // Events that change the view must not also call the window directly; this keeps the two
        // ways apart.
        EXPECT_TRUE(window.calls.empty());
    }
}

TEST(MainWindowPresenter, StartsAsTheWindowWasDesigned) {
    WindowCalls window;
    const MainWindowPresenter presenter(window);
    // No event has been raised yet, so these are the values the view is built with. The rows above
    // lean on them, for example when they expect ConfigMenu to be still visible after an event
    // that concerns another control.
    const MainWindowView& v = presenter.view();
    EXPECT_EQ(v.ComNumberLabel, "None");
    EXPECT_EQ(v.ComBaudLabel, "38400");
    EXPECT_FALSE(v.InfoForm.visible);
    EXPECT_EQ(v.InfoForm.Caption, "Information");
    EXPECT_EQ(v.InfoForm.Label1, "Checking COM Ports Please wait....");
    EXPECT_FALSE(v.ComCheckBox.checked);
    EXPECT_TRUE(v.ComCheckBox.enabled);
    EXPECT_TRUE(v.Ethernet1.enabled && v.Ethernet1.visible && v.ConfigMenu.visible);
    EXPECT_TRUE(v.AdTerminal1.enabled);
    EXPECT_TRUE(v.EnetConnect1.enabled && v.ConfigMenu.enabled);
    EXPECT_FALSE(v.EthernetCheckBox.checked);
    // Disabled from the start, unlike ComCheckBox, which starts enabled and is locked by an event.
    EXPECT_FALSE(v.EthernetCheckBox.enabled);
}

}  // namespace
}  // namespace quillon::presenters
