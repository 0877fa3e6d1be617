#include "cli/cli_run.h"

#include <unistd.h>

#include <QHostAddress>
#include <QHostInfo>
#include <cstdio>
#include <iostream>

#include "app/settings.h"
#include "app/tool.h"
#include "cli/console_operator.h"
#include "cli/console_window.h"
#include "cli/interrupt_signal.h"
#include "cli/progress_printer.h"
#include "platform/qt/qt_local_interfaces.h"
#include "platform/qt/qt_platform.h"
#include "script/script_messages.h"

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
bool find_unit_on_com_ports(app::Tool& tool, const app::Settings& settings) {
    link::SerialPortSelection& selection = tool.serial;
    if (settings.SkipComProbe) {
        selection.open_com();
        if (!tool.platform.serial().is_open()) {
            say_error("the settings skip the COM port probe, and COM" +
                      std::to_string(selection.state().ComPortNumber) + " could not be opened");
        }
        return tool.platform.serial().is_open();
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

// The connection window's four address fields take numbers: a host name is looked up first.
std::optional<QHostAddress> ipv4_of(const std::string& host) {
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(host)) &&
        address.protocol() == QAbstractSocket::IPv4Protocol) {
        return address;
    }
    for (const QHostAddress& found :
         QHostInfo::fromName(QString::fromStdString(host)).addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol) {
            return found;
        }
    }
    return std::nullopt;
}

bool connect_over_tcp(app::Tool& tool, const CliOptions& options) {
    const std::optional<QHostAddress> address = ipv4_of(options.host);
    if (!address) {
        say_error("no IPv4 address for " + options.host);
        return false;
    }
    const quint32 ip = address->toIPv4Address();
    using Field = link::EthernetField;
    const Field fields[] = {Field::IPEdit1, Field::IPEdit2, Field::IPEdit3, Field::IPEdit4};
    for (int i = 0; i < 4; ++i) {
        tool.ethernet.set_text(fields[i], std::to_string((ip >> (24 - 8 * i)) & 0xFFu));
    }
    tool.ethernet.set_text(Field::PortNumberTxEdit, std::to_string(options.port));
    tool.ethernet.ConnectButtonClick();
    if (!tool.platform.socket().is_connected()) {
        say_error("cannot connect to " + options.host + ":" + std::to_string(options.port));
        return false;
    }
    return true;
}

}  // namespace

int run_script_from_command_line(const CliOptions& options) {
    ConsoleOperator op(std::cerr, std::cin, isatty(STDIN_FILENO) != 0, options.answer);
    ConsoleWindow window(std::cerr);
    StdoutTerminal terminal;
    platform::qt::QtPlatform platform(op);
    app::Tool tool(platform, window, platform::qt::local_interfaces);
    tool.exchange.set_terminal(&terminal);
    platform.serial().add_data_handler(
        [&terminal](std::span<const std::uint8_t> bytes) { terminal.write_bytes(bytes); });
    ProgressPrinter progress(std::cerr, isatty(STDERR_FILENO) != 0,
                             [&platform] { return platform.loop().now_ms(); });
    tool.progress.set_observer(
        [&progress](const upload::ProgressView& view) { progress.show(view); });

    // Start as the desktop tool does: settings, then the loader prompt is the one awaited.
    const app::Settings settings = app::read_settings(options.settings_file);
    tool.apply(settings);
    if (options.baud) {
        auto line = tool.serial.line_settings();
        line.baud = *options.baud;
        tool.serial.set_line_settings(line);
    }
    tool.await_loader_prompt();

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
            if (!connect_over_tcp(tool, options)) {
                return kExitNoLink;
            }
            break;
        case CliOptions::Link::from_settings:
            if (!find_unit_on_com_ports(tool, settings)) {
                return kExitNoLink;
            }
            break;
    }

    stop_script_on_interrupt(tool.script);
    tool.run_script_file(options.script);
    return window.last_status() == script::kStatusSuccess ? kExitSuccess : kExitScriptFailed;
}

}  // namespace quillon::cli
