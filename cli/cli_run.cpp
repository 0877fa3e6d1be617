#include "cli/cli_run.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "app/settings.h"
#include "app/settings_apply.h"
#include "cli/console_operator.h"
#include "cli/console_window.h"
#include "cli/interrupt_signal.h"
#include "cli/tcp_link.h"
#include "link/command_exchange.h"
#include "link/serial_port_selection.h"
#include "platform/qt/qt_platform.h"
#include "script/script_engine.h"
#include "script/script_messages.h"
#include "upload/progress_model.h"

namespace quillon::cli {

namespace {

// What the unit sends goes to standard output unchanged, as the terminal pane would show it.
class StdoutTerminal : public link::TerminalSink {
  public:
    void write_bytes(std::span<const std::uint8_t> bytes) override {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
};

void say_error(const std::string& text) {
    std::cerr << "error: " << text << '\n' << std::flush;
}

// Finds the unit as the desktop tool does at start: the configured port first, then the
// search over COM1 to COM14; with the probe switched off, the configured port is opened.
bool find_unit_on_com_ports(link::SerialPortSelection& selection, const app::Settings& settings,
                            platform::SerialPort& serial) {
    if (settings.SkipComProbe) {
        selection.open_com();
        if (!serial.is_open()) {
            say_error("the settings skip the COM port probe, and COM" +
                      std::to_string(selection.state().ComPortNumber) + " could not be opened");
        }
        return serial.is_open();
    }
    const int configured = selection.state().ComPortNumber;
    if (configured != 0 && selection.check_com(configured) == 1) {
        return true;
    }
    if (selection.process_com() == 1) {
        return true;
    }
    say_error("no unit answered on COM1 to COM14 (use --port or --tcp to name the link)");
    return false;
}

}  // namespace

int run_script_from_command_line(const CliOptions& options) {
    ConsoleOperator op(std::cerr, std::cin, isatty(STDIN_FILENO) != 0, options.answer);
    ConsoleWindow window(std::cerr);
    StdoutTerminal terminal;
    platform::qt::QtPlatform platform(op);
    upload::ProgressModel progress(platform.loop());
    bool& cancel_flag = progress.cancel_flag;
    int link_kind = -1;

    link::CommandExchange exchange(platform.loop(), platform.serial(), platform.socket(), op,
                                   platform.make_timer(), cancel_flag);
    exchange.set_terminal(&terminal);
    platform.serial().add_data_handler(
        [&terminal](std::span<const std::uint8_t> bytes) { terminal.write_bytes(bytes); });
    link::SerialPortSelection selection(platform.loop(), platform.serial(), op, exchange, window,
                                        link_kind);
    script::ScriptEngine engine(platform.loop(), op, exchange, window, cancel_flag);
    TcpLink tcp(platform.loop(), platform.socket(), exchange, cancel_flag, options.host,
                options.port);

    // Start as the desktop tool does: settings, then the loader prompt is the one awaited.
    const app::Settings settings = app::read_settings(options.settings_file);
    for (const std::string& message : settings.messages) {
        op.message(message);
    }
    app::apply_settings(settings, exchange.state(), selection);
    if (options.baud) {
        auto line = selection.line_settings();
        line.baud = *options.baud;
        selection.set_line_settings(line);
    }
    exchange.set_prompt_char(exchange.state().PromptChar2);

    switch (options.link) {
        case CliOptions::Link::serial: {
            const platform::OpenResult opened = platform.serial().open(options.device);
            if (!opened.ok) {
                say_error("cannot open " + options.device + ": " + opened.error);
                return kExitNoLink;
            }
            break;
        }
        case CliOptions::Link::tcp:
            exchange.set_ethernet(&tcp);
            if (!tcp.connect()) {
                say_error("cannot connect to " + options.host + ":" + std::to_string(options.port) +
                          ": " + tcp.last_error());
                return kExitNoLink;
            }
            break;
        case CliOptions::Link::from_settings:
            if (!find_unit_on_com_ports(selection, settings, platform.serial())) {
                return kExitNoLink;
            }
            break;
    }

    stop_script_on_interrupt(engine);
    engine.state().script_path = options.script;
    engine.read_ini();
    return window.last_status() == script::kStatusSuccess ? kExitSuccess : kExitScriptFailed;
}

}  // namespace quillon::cli
