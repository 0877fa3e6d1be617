/*
 * Runs a script on a virtual platform with a virtual clock, and records it in a transcript and a
 * report. rehearse_script builds one Rehearsal, whose run() starts the report and the tool, opens
 * the serial or network link, arms the watch and lets the tool go through the script. The watch
 * runs on the platform's event loop and can ask the tool to stop; stopped_ then tells run() which
 * last line to write. A link that does not open ends both records early with kExitNoLink.
 */
#include "cli/rehearsal/simulate_run.h"

#include <array>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/rehearsal/transcript_format.h"
#include "cli/run_end.h"
#include "cli/start_tool.h"
#include "sim/unit_knobs.h"

namespace quillon::cli {

namespace {

constexpr const char* kSimulatedDevice = "simulated-line";
constexpr const char* kHostWhenNamed = "127.0.0.1";
// In virtual time, so an hour of waiting costs 3600 looks at the limits, however fast the
// rehearsal goes through it.
constexpr std::int64_t kWatchEveryMs = 1000;

// The unit as the --unit knobs make it; like quillon-unit-sim, it echoes on the serial line
// and not over the network.
sim::VirtualUnits simulated_units(const CliOptions& options) {
    sim::UnitOptions unit;
    sim::read_unit_knobs(options.unit_knobs, unit);  // parse_options has refused bad ones
    sim::VirtualUnits units;
    units.serial_device = options.device.empty() ? kSimulatedDevice : options.device;
    units.serial_unit = unit;
    units.serial_unit.echo = true;
    units.network_unit = unit;
    units.network_unit.echo = false;
    return units;
}

// Splits an address into its four fields, or answers nothing when it is not in that form, which
// the caller takes to mean a host name. "192.168.1" fails because no third dot is found.
std::optional<std::array<std::string, 4>> dotted_ipv4(const std::string& host) {
    std::array<std::string, 4> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The last field takes all that is left, so "1.2.3.4.5" ends in the field "4.5", which the
        // number check below refuses.
        const std::size_t dot = i + 1 < fields.size() ? host.find('.', start) : host.size();
        if (dot == std::string::npos) {
            return std::nullopt;
        }
        fields[i] = host.substr(start, dot - start);
        int number = 0;
        const char* end = fields[i].data() + fields[i].size();
        const auto [stop, error] = std::from_chars(fields[i].data(), end, number);
        // Parsing must use up the whole field: "1x" stops before the x and is refused, as is 256.
        if (fields[i].empty() || error != std::errc() || stop != end || number > 255) {
            return std::nullopt;
        }
        start = dot + 1;
    }
    return fields;
}

}  // namespace

// Members are built in the order the class declares them, which matters here. The transcript's
// clock reads platform_, which is built later, so the clock must not be called before platform_
// exists. The tool comes after the platform, operator and presenter it is given.
Rehearsal::Rehearsal(const CliOptions& options, std::ostream& out)
    : options_(options),
      transcript_(out, [this] { return platform_.loop().now_ms(); }),
      activity_(transcript_),
      operator_(transcript_, options.answer),
      reporting_operator_(operator_),
      window_(transcript_),
      presenter_(window_),
      platform_(activity_, simulated_units(options)),
      tool_(platform_, reporting_operator_, presenter_) {}

int Rehearsal::run() {
    transcript_.note(options_.script + " against the simulated unit" +
                     (options_.unit_knobs.empty() ? "" : " (" + options_.unit_knobs + ")"));
    // The report's times are virtual: the rehearsal starts now and runs as a real unit would.
    const std::int64_t started_ms = wall_clock()();
    // The report's clock is the wall time of the start plus the virtual time gone by: when the
    // loop has moved on 90000 ms, the report reads 90 seconds after the start, however little real
    // time passed.
    const std::int64_t virtual_start_ms = platform_.loop().now_ms();
    report_.start(
        options_, "simulate",
        [this, started_ms, virtual_start_ms] {
            return started_ms + platform_.loop().now_ms() - virtual_start_ms;
        },
        tool_);
    reporting_operator_.set_report(report_.report());
    start_tool(tool_, options_);
    const bool link_open = open_link();
    // The link is entered before the early return below, so that a report also tells of a link
    // that failed.
    if (RunReport* report = report_.report()) {
        ReportLink link;
        link.kind = ReportLink::Kind::simulated;
        link.unit_options = options_.unit_knobs;
        link.opened = link_open;
        if (!link_open) {
            link.error = "the simulated link could not be opened";
        }
        report->set_link(std::move(link));
    }
    if (!link_open) {
        transcript_.end(kExitNoLink);
        return report_.end(RunResult::no_link, window_.last_status(), kExitNoLink, std::cerr);
    }
    // Armed before the script starts, because the lines after run_script_file() are reached only
    // when the script is over.
    platform_.loop().at_world(platform_.loop().now_ms() + kWatchEveryMs,
                              [this] { watch_the_unit(); });
    tool_.run_script_file(options_.script);
    // As at the end of a real run: the port lets the last bytes reach the unit before it
    // closes, and that time belongs to what the script would take.
    tool_.close_serial();
    // The outcome is read after the port is closed, and the transcript ends after that too, so its
    // duration includes the closing.
    const RunEnd end = end_of_run(tool_.outcome(), tool_.failed_loads());
    if (stopped_) {
        transcript_.end_stopped(end.exit_status);
    } else {
        transcript_.end(end.exit_status);
    }
    say_failed_loads(end, std::cerr);
    return report_.end(end, window_.last_status(), std::cerr);
}

bool Rehearsal::open_link() {
    if (options_.link == CliOptions::Link::tcp) {
        return connect_over_network();
    }
    // There is one simulated line, so nothing is searched for: it is opened as --port would.
    const std::string& device = platform_.serial().unit_device();
    const platform::OpenResult opened =
        tool_.connect_at_start(app::LinkChoice::serial_device(device)).opened;
    if (!opened.ok) {
        transcript_.note("cannot open the simulated line " + device + ": " + opened.error);
        return false;
    }
    transcript_.note("the simulated unit is on the serial line " + device + " at " +
                     std::to_string(platform_.serial().line_settings().baud) + " baud");
    return true;
}

bool Rehearsal::connect_over_network() {
    std::optional<std::array<std::string, 4>> fields = dotted_ipv4(options_.host);
    std::string host = options_.host;
    // A name is replaced by a fixed dotted address, so fields holds a value from here on and can
    // be read below without a test.
    if (!fields) {
        fields = dotted_ipv4(kHostWhenNamed);
        host = kHostWhenNamed;
        transcript_.note(options_.host + " is not looked up in a rehearsal: the tool connects to " +
                         host + " instead");
    }
    transcript_.note("the simulated unit is on the network at " + host + ":" +
                     std::to_string(options_.port));
    std::array<int, 4> address{};
    for (std::size_t i = 0; i < address.size(); ++i) {
        address[i] = std::stoi((*fields)[i]);  // digits only, at most 255: dotted_ipv4 checked
    }
    if (!tool_.connect_at_start(app::LinkChoice::tcp(address, options_.port)).open) {
        transcript_.note("cannot connect to the simulated unit");
        return false;
    }
    return true;
}

// Looks at the three limits once and, if none is reached, schedules the next look. After a stop it
// does not schedule itself again, so the script is stopped and noted only once.
void Rehearsal::watch_the_unit() {
    sim::SimEventLoop& loop = platform_.loop();
    // Counts what waits on both links, serial and network, so the same limit serves whichever one
    // the script uses.
    const std::size_t piled_up =
        platform_.serial().unit_output_on_the_line() + platform_.socket().pending();
    if (loop.now_ms() - activity_.last_busy_ms() >= kQuietLimitMs) {
        stop_script("the unit has been quiet for " + about_duration(kQuietLimitMs) +
                    " while the script waits on");
    } else if (piled_up > kPiledUpLimit) {
        stop_script("the unit has sent " + std::to_string(piled_up) +
                    " bytes more than the tool has taken in");
    } else if (activity_.bytes_sent() > kFloodLimit) {
        stop_script("the unit has sent " + std::to_string(activity_.bytes_sent()) +
                    " bytes in all");
    } else {
        loop.at_world(loop.now_ms() + kWatchEveryMs, [this] { watch_the_unit(); });
    }
}

// Only asks the tool to stop: control goes back to the event loop, and run() writes the last line
// once run_script_file() has returned.
void Rehearsal::stop_script(const std::string& why) {
    transcript_.note(why + ": the script is stopped as Ctrl-C would stop it");
    tool_.request_stop();
    stopped_ = true;
}

int rehearse_script(const CliOptions& options, std::ostream& out) {
    // Checked before anything is built or written, so a report that cannot be written costs no
    // rehearsal and leaves no transcript.
    if (!RunReportSession::can_write(options, std::cerr)) {
        return kExitUsage;
    }
    Rehearsal rehearsal(options, out);
    return rehearsal.run();
}

}  // namespace quillon::cli
