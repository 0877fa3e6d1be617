/*
 * Turns the server's argument list into options to run with, a request for help or an error text.
 * parse_command_line walks the arguments once and tries each as help, a bare flag, a knob of the
 * simulated unit and an option with a value, in that order. Two tables map names to small
 * functions that write into the options; one that takes a value answers an empty text on success,
 * or a phrase that goes into the error. Rules that span several options wait until the walk is
 * over, since options may come in any order.
 */
#include "sim/server/server_options.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "sim/unit_knobs.h"

namespace quillon::sim::server {

namespace {

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and stop
// != end refuses a tail, so "80x" fails although 80 was read. A number too big for int comes back
// as an error, not as a wrapped value.
std::optional<int> parse_integer(const std::string& text, int low, int high) {
    int value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Takes an option's value; answers what the option wants when the value does not do.
using ValueSetter = std::function<std::string(ServerOptions&, const std::string&)>;

ValueSetter path_option(std::string ServerOptions::*field) {
    return [field](ServerOptions& options, const std::string& value) -> std::string {
        // An empty path would mean "off" in ServerOptions, so it cannot be given as a value.
        if (value.empty()) {
            return "a path";
        }
        options.*field = value;
        return {};
    };
}

ValueSetter integer_option(int low, int high, std::function<void(ServerOptions&, int)> set) {
    return [=](ServerOptions& options, const std::string& value) -> std::string {
        const auto number = parse_integer(value, low, high);
        if (!number) {
            return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        }
        set(options, *number);
        return {};
    };
}

const std::map<std::string_view, ValueSetter>& value_options() {
    // Built once, on the first call; the string_view keys point at literals, which last as long as
    // the program. The upper bound of --idle-exit, 2000000 s, is 2000000000 ms and so stays below
    // the int limit of 2147483647.
    static const std::map<std::string_view, ValueSetter> options{
        {"--tcp", integer_option(0, 65535,
                                 [](ServerOptions& o, int port) {
                                     o.transport = TransportKind::tcp;
                                     o.tcp_port = port;
                                 })},
        {"--line-rate",
         integer_option(50, 4000000, [](ServerOptions& o, int baud) { o.line_rate = baud; })},
        {"--store", path_option(&ServerOptions::store_dir)},
        {"--record", path_option(&ServerOptions::record_path)},
        // The idle time is counted by a millisecond timer of int range.
        {"--idle-exit",
         integer_option(1, 2000000,
                        [](ServerOptions& o, int seconds) { o.idle_exit_seconds = seconds; })},
    };
    return options;
}

const std::map<std::string_view, void (*)(ServerOptions&)>& flag_options() {
    // --echo and --no-echo write the same field, so the last one given wins. With neither, the
    // field stays unset, which parse_command_line tells apart from false.
    static const std::map<std::string_view, void (*)(ServerOptions&)> options{
        {"--pty", [](ServerOptions& o) { o.transport = TransportKind::pty; }},
        {"--echo", [](ServerOptions& o) { o.echo = true; }},
        {"--no-echo", [](ServerOptions& o) { o.echo = false; }},
        {"--end-after-drop", [](ServerOptions& o) { o.end_after_drop = true; }},
    };
    return options;
}

CommandLine bad(std::string error) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::bad;
    line.error = std::move(error);
    return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    int transports = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.outcome = CommandLine::Outcome::help;
            return line;
        }
        // Counted, because options.transport starts as pty and cannot show that neither was given.
        // A repeated --pty counts twice and is refused too.
        if (arg == "--pty" || arg == "--tcp") {
            ++transports;
        }
        if (const auto flag = flag_options().find(arg); flag != flag_options().end()) {
            flag->second(line.options);
            continue;
        }
        const KnobReading knob = read_unit_knob(args, i, line.options.unit);
        if (knob.outcome == KnobReading::Outcome::bad) {
            return bad(knob.error);
        }
        if (knob.outcome == KnobReading::Outcome::taken) {
            // The loop's own ++i steps over one argument, so only the rest is added: "--latency
            // 50" at i = 3 has used = 2, i becomes 4 and the walk goes on at 5.
            i += knob.used - 1;
            continue;
        }
        const auto option = value_options().find(arg);
        if (option == value_options().end()) {
            return bad((arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg);
        }
        if (i + 1 == args.size()) {
            return bad(arg + " needs a value");
        }
        // The next argument is the value whatever it looks like: after --store, "--pty" is taken
        // as a directory and not counted as a transport.
        const std::string& value = args[++i];
        if (const std::string wanted = option->second(line.options, value); !wanted.empty()) {
            return bad(arg + " wants " + wanted + ", not \"" + value + "\"");
        }
    }
    if (transports != 1) {
        return bad("give exactly one of --pty and --tcp PORT");
    }
    ServerOptions& options = line.options;
    // --line-rate accepts nothing below 50, so a value above 0 means that it was given.
    if (options.line_rate > 0 && options.transport != TransportKind::pty) {
        return bad("--line-rate paces a pseudo-terminal: give it with --pty");
    }
    // Settled only now, because the default depends on the transport, which may be the last
    // argument.
    options.unit.echo = options.echo.value_or(options.transport == TransportKind::pty);
    line.outcome = CommandLine::Outcome::run;
    return line;
}

// The knob lines come from unit_knobs_help. Defaults such as the 300 seconds are written out by
// hand and have to be kept in step with ServerOptions.
std::string usage_text() {
    return R"(Usage: quillon-unit-sim (--pty | --tcp PORT) [options]

Serves a simulated unit, so that scripts can be tried without hardware.

Where the unit listens (exactly one):
  --pty                 open a pseudo-terminal; the first line of output is its device path
  --tcp PORT            listen on 127.0.0.1:PORT (0 picks a free port); one client is served
                        at a time, the next waits until it leaves; the first line of output
                        is "listening 127.0.0.1:PORT"

The line:
  --line-rate BAUD      with --pty: take the tool's bytes no faster than a serial line at
                        BAUD carries them (10 bits a byte) and send the answers at that rate,
                        so that the tool's output queue fills and drains as on a real line
                        (default: as fast as the system moves them)

How the unit behaves:
)" + unit_knobs_help() +
           R"(  --echo, --no-echo     echo what the tool sends, or not (default: echo on the
                        pseudo-terminal, none over TCP, as units reached over a network do)

A dropped link resets the TCP connection, or closes the pseudo-terminal so that the device
goes away (the server then ends).
  --end-after-drop      over TCP too, stop listening and end once the link is dropped, so
                        that the tool's reconnection is refused

What the server keeps:
  --store DIR           write each uploaded file to DIR/file-N.bin (N from 1) and log it
  --record FILE         append every byte received from the tool to FILE
  --idle-exit SECONDS   end after this long without traffic (default 300)
  --help                show this text

Logged on stderr: each command line received ("line: TEXT"), each stored file, the clients
coming and going. SIGINT and SIGTERM end the server with status 0; a bad command line with 2.
)";
}

}  // namespace quillon::sim::server
