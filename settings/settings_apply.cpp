/*
 * Carries parsed settings into the serial port selection and the command exchange; a value the
 * file left out keeps the one in force.
 */
#include "settings/settings_apply.h"

namespace quillon::app {

void apply_settings(const Settings& settings, link::CommandExchange& exchange,
                    link::SerialPortSelection& serial) {
    if (settings.ComPortNumber) {
        serial.state().ComPortNumber = *settings.ComPortNumber;
    }
    // Starts from the current parameters, so a file giving only 9600 baud leaves the other three
    // alone.
    auto line = serial.line_settings();
    line.baud = settings.BaudRate.value_or(line.baud);
    line.data_bits = settings.DataBits.value_or(line.data_bits);
    line.parity = settings.Parity.value_or(line.parity);
    line.stop_bits = settings.StopBits.value_or(line.stop_bits);
    serial.set_line_settings(line);

    // Both prompt characters change together, once the whole file has been read.
    const link::ExchangeState& now = exchange.state();
    // An empty prompt value arrives as NUL, which counts as given and replaces the old character.
    exchange.set_prompt_chars(settings.PromptChar1.value_or(now.PromptChar1),
                              settings.PromptChar2.value_or(now.PromptChar2));
    exchange.set_loader_mode_command(settings.LoaderModeCommand.value_or(now.LoaderModeCommand));
    exchange.set_load_command(settings.UploadCommandWord.value_or(now.load_command));
}

}  // namespace quillon::app
