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
    std::vector<std::string> calls;

    void set_status(const std::string& text) override { calls.push_back("status " + text); }
    void enable_btns() override { calls.emplace_back("enable_btns"); }
    void disable_btns() override { calls.emplace_back("disable_btns"); }
    void show_hourglass(bool busy) override {
        calls.emplace_back(busy ? "hourglass" : "arrow");
    }
    void clear_terminal() override { calls.emplace_back("clear_terminal"); }
    void focus_terminal() override { calls.emplace_back("focus_terminal"); }
    void hide_progress_window() override { calls.emplace_back("hide_progress_window"); }
    void hide_ethernet_window() override { calls.emplace_back("hide_ethernet_window"); }
};

struct EventCase {
    const char* name;
    std::function<void(link::EngineEvents&)> event;
    std::vector<std::string> window_calls;
};

TEST(MainWindowPresenter, EachEventReachesTheMainWindowAsItsOwnAction) {
    const std::vector<EventCase> cases{
        {"status", [](link::EngineEvents& e) { e.status("Ethernet connection closed"); },
         {"status Ethernet connection closed"}},
        {"runs enabled", [](link::EngineEvents& e) { e.runs_enabled(true); }, {"enable_btns"}},
        {"runs disabled", [](link::EngineEvents& e) { e.runs_enabled(false); }, {"disable_btns"}},
        {"busy", [](link::EngineEvents& e) { e.busy(true); }, {"hourglass"}},
        {"idle", [](link::EngineEvents& e) { e.busy(false); }, {"arrow"}},
        {"terminal cleared", [](link::EngineEvents& e) { e.terminal_cleared(); },
         {"clear_terminal"}},
        {"terminal focus", [](link::EngineEvents& e) { e.terminal_focus_wanted(); },
         {"focus_terminal"}},
        {"link closed", [](link::EngineEvents& e) { e.link_closed(); }, {"hide_progress_window"}},
        {"serial selection", [](link::EngineEvents& e) { e.serial_selection_started(); },
         {"hide_ethernet_window"}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowCalls window;
        MainWindowPresenter presenter(window);
        c.event(presenter);
        EXPECT_EQ(window.calls, c.window_calls);
    }
}

}  // namespace
}  // namespace quillon::presenters
