/*
 * Checks the state behind the terminal pane: its visibility and height, colours, enabled flag,
 * scroll-back and observers. Tests drive it through the same menu operations that stored settings
 * go through, and read the result from view() and screen(). The last two connect a pane's screen
 * to a command exchange and inject bytes on the serial port or the socket, to see that received
 * text reaches the pane.
 */
#include "terminal/terminal_pane.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "link/command_exchange.h"
#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"

namespace quillon::app {
namespace {

// A row comes padded with blanks; cutting them lets tests compare plain text. A blank row gives
// npos, which plus 1 wraps to 0, so it becomes empty.
std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

class TerminalPaneTest : public ::testing::Test {
  protected:
    TerminalPane pane;
};

TEST_F(TerminalPaneTest, StartsVisibleSilverOnBlackAndEnabled) {
    EXPECT_TRUE(pane.view().visible);
    // The height stays unset until the pane is toggled for the first time; the settings tests rely
    // on this to tell an untouched pane from one shown again.
    EXPECT_FALSE(pane.view().client_height);
    // The parentheses are needed: without them the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(pane.view().background, (Rgb{0, 0, 0}));
    EXPECT_EQ(pane.view().text, (Rgb{192, 192, 192}));
    EXPECT_TRUE(pane.view().enabled);
}

// What the codes are for: the operator picks the pane's background and its text colour
// separately, and "Default" brings back the black pane with silver text.
TEST_F(TerminalPaneTest, TheBackgroundAndTheTextEachTakeTheColourOfTheirOwnCode) {
    pane.set_background_code(5);
    pane.set_text_code(2);
    EXPECT_EQ(pane.view().background, (Rgb{255, 255, 255}));
    EXPECT_EQ(pane.view().text, (Rgb{255, 0, 0}));

    // One code can mean two colours: 0 is black as a background but silver as text, so both
    // setters must read their own column of the table.
    pane.set_background_code(0);
    pane.set_text_code(0);
    EXPECT_EQ(pane.view().background, kTerminalBlack);
    EXPECT_EQ(pane.view().text, kTerminalSilver);
}

// Each colour the menu offers is one of its own, under the caption that names it.
TEST(TerminalColorCodesTest, EveryChoiceIsADifferentColourUnderItsOwnCaption) {
    const auto codes = terminal_color_codes();
    ASSERT_EQ(codes.size(), 6u);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // A code is also its row's position, so the order of the table cannot change without
        // changing what a stored code means.
        EXPECT_EQ(codes[i].code, static_cast<int>(i));
        for (std::size_t j = i + 1; j < codes.size(); ++j) {
            EXPECT_STRNE(codes[i].caption, codes[j].caption);
            // Row 0 stays out of the background comparison, as the default pairs two colours of
            // its own. The other five must differ among themselves.
            if (i > 0) {
                EXPECT_NE(codes[i].background, codes[j].background) << codes[i].caption;
            }
        }
    }
    EXPECT_NE(codes[0].background, codes[0].text) << "the default pane must be readable";
}

TEST_F(TerminalPaneTest, ACodeOutsideTheTableChangesNothing) {
    // Colours other than the defaults are set first, so that a bad code falling back to the
    // default would show up. The codes tried lie just below the table, just past its last row 5,
    // and far beyond it.
    pane.set_background_code(3);
    pane.set_text_code(4);
    for (int code : {-1, 6, 255}) {
        pane.set_background_code(code);
        pane.set_text_code(code);
    }
    EXPECT_EQ(pane.view().background, (Rgb{0, 128, 0}));
    EXPECT_EQ(pane.view().text, (Rgb{0, 0, 255}));
}

TEST_F(TerminalPaneTest, VisibleTogglesBetween139And420PixelsOfClientArea) {
    pane.VisibleMenuClick();
    EXPECT_FALSE(pane.view().visible);
    EXPECT_EQ(pane.view().client_height, 139);
    pane.VisibleMenuClick();
    EXPECT_TRUE(pane.view().visible);
    EXPECT_EQ(pane.view().client_height, 420);
}

TEST_F(TerminalPaneTest, ClearAndDoubleClickEmptyTheScrollbackToo) {
    // Both ways of clearing run on the same pane, so the second round starts from what the first
    // one left.
    for (auto clear : {&TerminalPane::Clear1Click, &TerminalPane::AdTerminal1DblClick}) {
        // 30 lines and the cursor's empty row make 31 rows. The screen holds 16, so 15 move to the
        // scroll-back; the assertion below makes sure there is something to clear.
        for (int i = 0; i < 30; ++i) {
            pane.screen().WriteString("line\r\n");
        }
        ASSERT_GT(pane.screen().scrollback_count(), 0u);
        (pane.*clear)();
        EXPECT_EQ(pane.screen().scrollback_count(), 0u);
        EXPECT_EQ(trimmed(pane.screen().row(0)), "");
        EXPECT_EQ(pane.screen().cursor_row(), 0);
    }
}

TEST_F(TerminalPaneTest, ObserversHearOfScreenAndViewChangesUntilRemoved) {
    int heard = 0;
    const int id = pane.add_observer([&] { ++heard; });
    pane.screen().WriteString("abc");
    pane.set_text_code(2);
    pane.set_enabled(false);
    // The pane is disabled already, so this changes nothing and is not reported. The three calls
    // heard are the text, the colour and the first disabling.
    pane.set_enabled(false);
    EXPECT_EQ(heard, 3);
    pane.remove_observer(id);
    pane.screen().WriteString("d");
    EXPECT_EQ(heard, 3);
}

// An empty optional among the settings means the setting is absent. An empty client_height_after
// means the pane must not have been toggled at all.
struct SettingsCase {
    std::string name;
    bool hidden_before;
    std::optional<int> visible, back, text;
    bool visible_after;
    std::optional<int> client_height_after;
    Rgb background_after, text_after;
    // Failures name the row instead of dumping its bytes.
    friend void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }
};

class TerminalSettingsTest : public ::testing::TestWithParam<SettingsCase> {
  protected:
    TerminalPane pane;
};

TEST_P(TerminalSettingsTest, Settings20To22GoThroughTheMenuOperations) {
    const SettingsCase& c = GetParam();
    if (c.hidden_before) {
        // Hiding through the menu also sets the height to 139, which is why a hidden pane left
        // alone still expects that value.
        pane.VisibleMenuClick();
    }
    Settings settings;
    settings.TerminalVisible = c.visible;
    settings.TerminalBackColor = c.back;
    settings.TerminalTextColor = c.text;
    // The height gives away how the setting was applied: 1 on a shown pane must leave it unset,
    // since a needless toggle or a height set directly would leave a number there.
    pane.apply(settings);
    EXPECT_EQ(pane.view().visible, c.visible_after);
    EXPECT_EQ(pane.view().client_height, c.client_height_after);
    EXPECT_EQ(pane.view().background, c.background_after);
    EXPECT_EQ(pane.view().text, c.text_after);
}

// Written out as numbers instead of taken from the pane's own constants, so a change to those
// makes the rows below fail.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kSilver{192, 192, 192};

INSTANTIATE_TEST_SUITE_P(
    Lines, TerminalSettingsTest,
    ::testing::Values(
        SettingsCase{
            "nothing_set_keeps_the_defaults", false, {}, {}, {}, true, {}, kBlack, kSilver},
        SettingsCase{"0_hides_a_shown_pane", false, 0, {}, {}, false, 139, kBlack, kSilver},
        SettingsCase{"1_leaves_a_shown_pane_alone", false, 1, {}, {}, true, {}, kBlack, kSilver},
        SettingsCase{"1_shows_a_hidden_pane", true, 1, {}, {}, true, 420, kBlack, kSilver},
        SettingsCase{"0_leaves_a_hidden_pane_alone", true, 0, {}, {}, false, 139, kBlack, kSilver},
        SettingsCase{"colours_by_code", false, {}, 4, 5, true, {}, {0, 0, 255}, {255, 255, 255}}),
    sim::CaseName{});

TEST(TerminalSerialTest, ThePaneAndTheReplyCollectorBothSeeEveryByte) {
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange(platform.loop(), platform.serial(), platform.socket(),
                                   platform.op(), platform.make_timer(), cancel_flag);
    TerminalPane pane;
    exchange.link().set_terminal(&pane.screen());
    // With a null unit nothing answers, so the injected bytes are all that arrives.
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::serial, nullptr));

    exchange.expect_reply();
    // The '#' ends the reply and is left out of reply_text(), but the pane shows it on row 1 like
    // any other received byte.
    platform.serial().inject("VER 2.05\r\n#");
    platform.loop().pump();

    EXPECT_FALSE(exchange.state().awaiting_reply);
    EXPECT_EQ(exchange.reply_text(), "VER 2.05\r\n");
    EXPECT_EQ(trimmed(pane.screen().row(0)), "VER 2.05");
    EXPECT_EQ(trimmed(pane.screen().row(1)), "#");
}

TEST(TerminalEthernetTest, TextReceivedWhileNoReplyIsAwaitedShowsWithBackspacesRubbedOut) {
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange(platform.loop(), platform.serial(), platform.socket(),
                                   platform.op(), platform.make_timer(), cancel_flag);
    TerminalPane pane;
    exchange.link().set_terminal(&pane.screen());
    ASSERT_TRUE(platform.attach_unit(link::LinkKind::ethernet, nullptr));

    // CR LF moves to row 1, "#abc" fills columns 0 to 3, and the backspace takes the 'c' away,
    // leaving the cursor at column 3. The screen alone would move back without erasing, so the
    // rubbing out happens on the way to it.
    platform.socket().inject("\r\n#abc\b");
    platform.loop().run_for(5);

    EXPECT_EQ(trimmed(pane.screen().row(1)), "#ab");
    EXPECT_EQ(pane.screen().cursor_row(), 1);
    EXPECT_EQ(pane.screen().cursor_column(), 3);
}

}  // namespace
}  // namespace quillon::app
