/*
 * Checks that apply_settings carries the values a Settings holds into the command exchange and the
 * serial port selection, and leaves alone what holds no value. The fixture joins both objects to a
 * simulated platform and a recording window. A test sets up the state, applies settings once, then
 * reads the result back from the port, the window and both objects.
 */
#include "settings/settings_apply.h"

#include <gtest/gtest.h>

#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

namespace quillon::app {
namespace {

class SettingsApplyTest : public ::testing::Test {
  protected:
    SettingsApplyTest()
        : exchange(platform.loop(), platform.serial(), platform.socket(), platform.op(),
                   platform.make_timer(), cancel_flag),
          selection(platform.loop(), platform.serial(), platform.op(), exchange, window,
                    link_kind) {}

    // Members are constructed in the order declared here, so platform and cancel_flag must stay
    // above exchange, and exchange, window and link_kind above selection, whose constructor is
    // handed them.
    sim::SimPlatform platform;
    link::CancelFlag cancel_flag;
    link::CommandExchange exchange;
    sim::RecordingMainWindow window;
    link::LinkKind link_kind = link::LinkKind::none;
    link::SerialPortSelection selection;
};

TEST_F(SettingsApplyTest, PutsWhatTheFileGaveIntoTheExchangeAndThePort) {
    Settings settings;
    settings.ComPortNumber = 5;
    settings.BaudRate = 4800;
    settings.DataBits = 7;
    settings.Parity = platform::Parity::even;
    settings.StopBits = 2;
    settings.PromptChar1 = '$';
    // NUL is a value that was given, not an absent one, so it has to reach the exchange.
    settings.PromptChar2 = '\0';
    settings.LoaderModeCommand = "BOOT\r\n";
    settings.UploadCommandWord = "LX";

    apply_settings(settings, exchange, selection);

    const auto line = platform.serial().line_settings();
    EXPECT_EQ(line.baud, 4800);
    EXPECT_EQ(line.data_bits, 7);
    EXPECT_EQ(line.parity, platform::Parity::even);
    EXPECT_EQ(line.stop_bits, 2);
    EXPECT_EQ(window.view().ComBaudLabel, "4800");
    EXPECT_EQ(selection.state().ComPortNumber, 5);
    EXPECT_EQ(exchange.state().PromptChar1, '$');
    EXPECT_EQ(exchange.state().PromptChar2, '\0');
    EXPECT_EQ(exchange.state().LoaderModeCommand, "BOOT\r\n");
    EXPECT_EQ(exchange.state().load_command, "LX");
}

TEST_F(SettingsApplyTest, WhatTheFileDidNotGiveKeepsItsValue) {
    exchange.set_prompt_chars(exchange.state().PromptChar1,
                              '%');  // as a script's _PC may have left it
    exchange.set_load_command("LQ");
    selection.set_baud_from_menu(9600);
    selection.state().ComPortNumber = 2;

    // "none" holds no digit and 14400 is a refused rate, so neither line gives a value, and port 2
    // and 9600 must survive.
    apply_settings(read_settings_text("Port=none\nBaud=14400\n"), exchange, selection);

    EXPECT_EQ(platform.serial().line_settings().baud, 9600);
    EXPECT_EQ(window.view().ComBaudLabel, "9600");
    EXPECT_EQ(selection.state().ComPortNumber, 2);
    EXPECT_EQ(exchange.state().PromptChar1, '#');
    EXPECT_EQ(exchange.state().PromptChar2, '%');
    EXPECT_EQ(exchange.state().LoaderModeCommand, "LOADR\r\n");
    EXPECT_EQ(exchange.state().load_command, "LQ");
}

}  // namespace
}  // namespace quillon::app
