#include "cli/cli_run.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/presenters/main_window_presenter.h"
#include "app/presenters/progress_presenter.h"
#include "cli/console_operator.h"
#include "cli/console_window.h"
#include "cli/device_lock.h"
#include "cli/interrupt_signal.h"
#include "cli/progress_printer.h"
#include "cli/run_end.h"
#include "cli/run_events/run_event_writer.h"
#include "cli/run_observers.h"
#include "cli/run_report.h"
#include "cli/run_report_operator.h"
#include "cli/run_report_session.h"
#include "cli/start_tool.h"
#include "settings/settings.h"
#include "tool/tool.h"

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

// Why the link could not be opened; nothing when it is open.
using LinkError = std::optional<std::string>;

// Finds the unit as the desktop tool does at start: the configured port first, then the
// search over COM1 to COM14; with the probe switched off, the configured port is opened.
LinkError find_unit_on_com_ports(app::Tool& tool, const app::Settings& settings) {
    if (settings.SkipComProbe) {
        const app::LinkAtStart link = tool.connect_at_start(app::LinkChoice::configured_port());
        if (!link.open) {
            return "the settings skip the COM port probe, and COM" +
                   std::to_string(link.com_number) + " could not be opened";
        }
        return std::nullopt;
    }
    if (tool.connect_at_start(app::LinkChoice::search()).unit_answered) {
        return std::nullopt;
    }
    return "no unit answered on COM1 to COM14 (use --port or --tcp to name the link)";
}

// The connection takes an IPv4 address: a host name is looked up first.
LinkError connect_over_tcp(app::Tool& tool, const CliOptions& options, const RunHost& host) {
    const auto address = host.ipv4_of(options.host);
    if (!address) {
        return "no IPv4 address for " + options.host + " (the unit is reached over IPv4 only)";
    }
    const std::array<int, 4> numbers{(*address)[0], (*address)[1], (*address)[2], (*address)[3]};
    if (!tool.connect_at_start(app::LinkChoice::tcp(numbers, options.port)).open) {
        return "cannot connect to " + options.host + ":" + std::to_string(options.port);
    }
    return std::nullopt;
}

LinkError open_link(app::Tool& tool, const CliOptions& options, const app::Settings& settings,
                    const RunHost& host, DeviceLock& lock) {
    switch (options.link) {
        case CliOptions::Link::serial: {
            if (!lock.take(options.device)) {
                return "cannot open " + options.device + ": " + in_use_text(options.device);
            }
            const platform::OpenResult opened =
                tool.connect_at_start(app::LinkChoice::serial_device(options.device)).opened;
            if (!opened.ok) {
                // The system's own words for a device held elsewhere name a lock, not a program.
                return "cannot open " + options.device + ": " +
                       (opened.in_use ? in_use_text(options.device) : opened.error);
            }
            return std::nullopt;
        }
        case CliOptions::Link::tcp:
            return connect_over_tcp(tool, options, host);
        case CliOptions::Link::from_settings:
            return find_unit_on_com_ports(tool, settings);
    }
    return std::nullopt;
}

ReportLink link_for_report(const app::Tool& tool, platform::Devices& devices,
                           const CliOptions& options, const LinkError& error) {
    ReportLink link;
    link.opened = !error;
    link.error = error.value_or("");
    if (options.link == CliOptions::Link::tcp) {
        link.kind = ReportLink::Kind::tcp;
        link.host = options.host;
        link.port = options.port;
        return link;
    }
    link.kind = ReportLink::Kind::serial;
    // The COM port search leaves the port of the unit it found open, and none when it failed.
    link.device = options.link == CliOptions::Link::serial ? options.device
                  : link.opened                            ? devices.serial().device()
                                                           : std::string{};
    if (link.opened) {
        link.baud = tool.line_settings().baud;
    }
    return link;
}

}  // namespace

int run_script(const CliOptions& options, const RunHost& host) {
    if (!RunReportSession::can_write(options, std::cerr)) {
        return kExitUsage;
    }
    RunReportSession report;
    // Outlives the port, which the platform closes when it goes.
    DeviceLock device_lock;
    ConsoleOperator console(std::cerr, std::cin, isatty(STDIN_FILENO) != 0, options.answer);
    ReportingOperator op(console);
    ConsoleWindow window(std::cerr);
    presenters::MainWindowPresenter presenter(window);
    StdoutTerminal terminal;
    const std::unique_ptr<platform::Devices> devices = host.make_devices();
    app::Tool tool(*devices, op, presenter);
    tool.attach_terminal(&terminal);
    const auto now_ms = [&devices] { return devices->loop().now_ms(); };
    ProgressPrinter progress(std::cerr, isatty(STDERR_FILENO) != 0, now_ms);
    // A gang or a station that started this run follows its lines and loads.
    std::optional<production::RunEventWriter> events;
    if (auto channel = production::run_event_channel_from_environment()) {
        events.emplace(std::move(channel), now_ms);
    }
    presenters::ProgressPresenter progress_window([&tool] { tool.cancel_transfer(); });
    progress_window.set_observer([&progress, &events](const presenters::ProgressView& view) {
        progress.show(view);
        if (events) {
            events->show_progress(view);
        }
    });
    tool.set_load_progress(&progress_window);
    report.start(options, "run", wall_clock(), tool);
    op.set_report(report.report());
    RunObservers observers;
    observers.add(report.report());
    observers.add(events ? &*events : nullptr);
    tool.set_run_observer(&observers);

    const app::Settings settings = start_tool(tool, options);

    const LinkError link_error = open_link(tool, options, settings, host, device_lock);
    if (report.report() != nullptr) {
        report.report()->set_link(link_for_report(tool, *devices, options, link_error));
    }
    if (link_error) {
        say_error(*link_error);
        return report.end(RunResult::no_link, window.last_status(), kExitNoLink, std::cerr);
    }

    const StopScriptOnInterrupt interrupt(tool);
    tool.run_script_file(options.script);
    const RunEnd end = end_of_run(tool.outcome(), tool.failed_loads());
    say_failed_loads(end, std::cerr);
    return report.end(end, window.last_status(), std::cerr);
}

}  // namespace quillon::cli
