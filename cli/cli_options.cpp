/*
 * Turns the command line into one CliOptions or one error text, and holds the usage text that
 * describes it. parse_options reads the arguments from left to right, passing each link through
 * split_label and, for TCP, parse_tcp_target. Rules that join several options are checked only
 * after the loop, so the order in which options are given does not matter to them. The mode
 * becomes station or gang last, because those checks still need to see whether --check or
 * --simulate was asked for.
 */
#include "cli/cli_options.h"

#include <charconv>
#include <utility>

#include "sim/unit_knobs.h"

namespace quillon::cli {

namespace {

// Takes the text only when all of it is a number within low and high, both included. from_chars
// stops at the first character it cannot use, so "80x" leaves ptr before end and is refused;
// blanks or a plus sign in front are refused too, and a number too large for an int comes back as
// an error in ec.
std::optional<int> parse_int(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Puts the same run of blanks before each line, so that the simulated unit's help lines up under
// the text of --unit in the usage.
std::string indent_lines(const std::string& lines) {
    std::string indented;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        indented += "                   " + lines.substr(start, end - start + 1);
        start = end == std::string::npos ? lines.size() : end + 1;
    }
    return indented;
}

// LABEL=VALUE, LABEL made of letters, digits, '_', '.' and '-': a place's short name for the
// output. A device path never starts that way (it has a '/' before any '=').
std::pair<std::string, std::string> split_label(const std::string& text) {
    // Only the first '=' counts: "left=/dev/ttyUSB0" gives the label "left" and the rest as the
    // link, and "a=b=c" gives "a" and "b=c". With no '=', or nothing on one side of it, the whole
    // text is the link and the label stays empty.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        return {{}, text};
    }
    for (std::size_t i = 0; i < equals; ++i) {
        const char c = text[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!word) {
            return {{}, text};
        }
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// A failed parse carries no options at all, so a caller cannot go on with half-read ones.
ParsedOptions fail(std::string error) {
    return {std::nullopt, std::move(error)};
}

// The error text is what marks a target as refused: parse_options tests it before it uses the host
// or port.
TcpTarget bad_target(std::string error) {
    TcpTarget target;
    target.error = "--tcp: " + std::move(error);
    return target;
}

// The rules that join several options, once all of them are read.
std::string wrong_combination(const CliOptions& options, bool station) {
    // An empty answer means the combination is allowed. `station` comes as its own argument
    // because options.mode does not say station yet: at this point it is run, check or simulate.
    const bool several = options.units.size() > 1;
    if (station || several) {
        if (options.mode == CliOptions::Mode::check || options.mode == CliOptions::Mode::simulate) {
            return station ? "--station runs the script on real units: not with --check or "
                             "--simulate"
                           : "--check and --simulate take one script and at most one link";
        }
    }
    if (station && options.units.empty()) {
        return "--station needs a --port or --tcp for each place a unit is plugged in";
    }
    if (!options.log_file.empty() && !station) {
        return "--log goes with --station";
    }
    if (station && !options.report_file.empty()) {
        return "--report goes with a run or a gang; the station writes its --log";
    }
    for (std::size_t i = 0; i < options.units.size(); ++i) {
        // Compares each pair once, by the name the output will show. Two links without labels
        // clash when their addresses are equal, and a label also clashes with an equal address of
        // another link.
        for (std::size_t j = 0; j < i; ++j) {
            if (options.units[i].name() == options.units[j].name()) {
                return options.units[i].name() + " is given twice";
            }
        }
    }
    return {};
}

}  // namespace

std::string UnitLink::name() const {
    return label.empty() ? address() : label;
}

// For TCP the port is part of the address even when it was not typed, so "unit" and "unit:3000"
// give the same address if 3000 is the port the target starts with.
std::string UnitLink::address() const {
    return kind == Kind::serial ? device : host + ":" + std::to_string(port);
}

// Gives the link back as the option and value that parse_options reads. The label is left out, so
// a link parsed from these arguments goes by its address.
std::vector<std::string> UnitLink::arguments() const {
    if (kind == Kind::serial) {
        return {"--port", device};
    }
    return {"--tcp", host + ":" + std::to_string(port)};
}

// Reads HOST, HOST:PORT, [ADDRESS] and [ADDRESS]:PORT. Each form only sets host and port_text; the
// checks on them follow once for all forms. port_text stays unset when no port was given, which
// differs from an empty one: "unit:" has an empty port and is refused, while "unit" keeps the
// target's own port.
TcpTarget parse_tcp_target(std::string_view text) {
    std::string_view host = text;
    std::optional<std::string_view> port_text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return bad_target("no ] after the address that [ opens");
        }
        // For "[::1]:3000" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and the rest is ":3000".
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return bad_target("only :PORT may follow [ADDRESS]");
            }
            port_text = rest.substr(1);
        }
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos &&
               text.find(':', colon + 1) == std::string_view::npos) {
        // One colon: HOST:PORT. Two or more make a bare IPv6 address, whose last group is no
        // port: "::1" is the address ::1, never the host ":".
        host = text.substr(0, colon);
        // For "unit:3000" the colon is at index 4, which leaves "unit" as the host and "3000" as
        // the port.
        port_text = text.substr(colon + 1);
    }
    if (host.empty()) {
        return bad_target("no host given");
    }
    // A colon can still be in the host here in two ways: it stood between brackets, or the text
    // had two or more colons and was kept whole. Either way it is refused before anything tries to
    // connect.
    if (host.find(':') != std::string_view::npos) {
        return bad_target(std::string(host) +
                          " is an IPv6 address, and the unit is reached over IPv4 only: give "
                          "its IPv4 address, or a host name that has one");
    }
    TcpTarget target;
    target.host = host;
    if (port_text) {
        const auto port = parse_int(std::string(*port_text), 1, 65535);
        if (!port) {
            return bad_target("the port must be a number from 1 to 65535");
        }
        target.port = *port;
    }
    return target;
}

// The first error ends the parse, so a later mistake is not reported along with it. On success the
// error text is empty.
ParsedOptions parse_options(const std::vector<std::string>& args) {
    CliOptions options;
    bool station = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps i onto the value, so the loop does not read it again as an option. The value is
        // taken as it stands, even when it begins with '-'; null means the option was the last
        // argument.
        const auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--help" || arg == "-h") {
            // Help returns at once, before the rest is read and before the check for a script, so
            // "--help" alone is enough. A mistake that stands before it is still reported first.
            options.help = true;
            return {options, {}};
        }
        if (arg == "--port" || arg == "--tcp") {
            const std::string* text = value();
            if (text == nullptr || text->empty()) {
                return fail(arg + " needs a value");
            }
            UnitLink unit;
            const auto [label, link] = split_label(*text);
            unit.label = label;
            if (arg == "--port") {
                unit.device = link;
            } else {
                const TcpTarget target = parse_tcp_target(link);
                if (!target.error.empty()) {
                    return fail(target.error);
                }
                unit.kind = UnitLink::Kind::tcp;
                unit.host = target.host;
                unit.port = target.port;
            }
            // The first link is also copied into the single-link fields; further links are found
            // only in options.units. The copy has to come before the push_back below, which moves
            // the unit away.
            if (options.units.empty()) {
                options.link = unit.kind == UnitLink::Kind::serial ? CliOptions::Link::serial
                                                                   : CliOptions::Link::tcp;
                options.device = unit.device;
                options.host = unit.host;
                options.port = unit.port;
            }
            options.units.push_back(std::move(unit));
        } else if (arg == "--station") {
            station = true;
        } else if (arg == "--log") {
            const std::string* text = value();
            if (text == nullptr || text->empty()) {
                return fail("--log needs a file");
            }
            options.log_file = *text;
        } else if (arg == "--baud") {
            const std::string* text = value();
            // A missing value and an unusable one both end up as nullopt, so one message serves
            // for both. Zero and anything above 4000000 are refused.
            const auto baud = text != nullptr ? parse_int(*text, 1, 4000000) : std::nullopt;
            if (!baud) {
                return fail("--baud needs a positive number");
            }
            options.baud = baud;
        } else if (arg == "--check" || arg == "--simulate") {
            // Any mode but run means one of the two was already given, so repeating the same
            // option is refused as well.
            if (options.mode != CliOptions::Mode::run) {
                return fail("give either --check or --simulate, once");
            }
            options.mode = arg == "--check" ? CliOptions::Mode::check : CliOptions::Mode::simulate;
        } else if (arg == "--unit") {
            const std::string* text = value();
            if (text == nullptr) {
                return fail("--unit needs the simulated unit's options, as one argument");
            }
            // This unit is only there to try the options on, so that a wrong one is reported now.
            // What is kept is the text: several --unit arguments are each checked alone and then
            // joined with a blank between them.
            sim::UnitOptions unit;
            if (const std::string wrong = sim::read_unit_knobs(*text, unit); !wrong.empty()) {
                return fail("--unit: " + wrong);
            }
            options.unit_knobs += (options.unit_knobs.empty() ? "" : " ") + *text;
        } else if (arg == "--report") {
            const std::string* text = value();
            if (text == nullptr || text->empty()) {
                return fail("--report needs a file");
            }
            options.report_file = *text;
        } else if (arg == "--settings") {
            const std::string* text = value();
            if (text == nullptr || text->empty()) {
                return fail("--settings needs a file");
            }
            options.settings_file = *text;
        } else if (arg == "--answer") {
            // When --answer is given more than once, the last one counts.
            const std::string* text = value();
            if (text != nullptr && *text == "ok") {
                options.answer = CliOptions::Answer::ok;
            } else if (text != nullptr && *text == "cancel") {
                options.answer = CliOptions::Answer::cancel;
            } else {
                return fail("--answer takes ok or cancel");
            }
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone "-" does not come here; it is taken as the script's name below.
            return fail("unknown option " + arg);
        } else if (options.script.empty()) {
            options.script = arg;
        } else {
            return fail("one script at a time");
        }
    }
    if (options.script.empty()) {
        return fail("no script given");
    }
    // Checked after the loop because --unit may stand before the --simulate it belongs to.
    if (!options.unit_knobs.empty() && options.mode != CliOptions::Mode::simulate) {
        return fail("--unit goes with --simulate");
    }
    if (!options.report_file.empty() && options.mode == CliOptions::Mode::check) {
        return fail("--report goes with a run or --simulate, not with --check");
    }
    if (const std::string wrong = wrong_combination(options, station); !wrong.empty()) {
        return fail(wrong);
    }
    // Station is tested first because a station may have several links too, which would otherwise
    // make it a gang. Nothing is lost by overwriting the mode: wrong_combination has already
    // refused --check and --simulate in both cases.
    if (station) {
        options.mode = CliOptions::Mode::station;
    } else if (options.units.size() > 1) {
        options.mode = CliOptions::Mode::gang;
    }
    return {options, {}};
}

std::string usage_text() {
    // The text is in two pieces so that the help for the simulated unit's options comes from the
    // simulator itself. The second piece goes on directly with --report, so that help has to end
    // with a newline for --report to start on its own line.
    return R"(usage: quillon-cli [--port DEVICE | --tcp HOST[:PORT]] [--baud N] [--settings FILE]
                  [--answer ok|cancel] [--report FILE] SCRIPT
       quillon-cli (--port [LABEL=]DEVICE | --tcp [LABEL=]HOST[:PORT])... [--baud N]
                  [--settings FILE] [--answer ok|cancel] [--report FILE] SCRIPT
       quillon-cli --station [--log FILE]
                  (--port [LABEL=]DEVICE | --tcp [LABEL=]HOST[:PORT])...
                  [--baud N] [--settings FILE] [--answer ok|cancel] SCRIPT
       quillon-cli --simulate [--unit "OPTIONS"] [--tcp HOST[:PORT]] [--settings FILE]
                  [--answer ok|cancel] [--report FILE] SCRIPT
       quillon-cli --check SCRIPT

Runs one script (.sld) against the unit, without a window; given several links, against
every unit at once (a gang); with --station, against unit after unit.

  --port DEVICE      open this serial device directly (/dev/ttyUSB0, a pseudo-terminal, ...)
  --tcp HOST[:PORT]  reach the unit over TCP (port 3000 unless given); HOST is an IPv4
                     address or a host name with one ([ADDRESS]:PORT is read too, but an
                     IPv6 address is refused: the unit is reached over IPv4 only)
                     with neither, the unit is looked for as the desktop tool does at start;
                     with several (--port and --tcp in any mix), the script runs on every
                     unit at the same time, each line of output prefixed with "[NAME] "
                     (NAME: the LABEL given as LABEL=DEVICE or LABEL=HOST[:PORT], else the
                     device as given, or HOST:PORT); a "unit NAME: ..." line for each unit
                     and "summary: K of N units succeeded" end the run; two names of one
                     device are refused (exit status 2)
  --baud N           line speed of the serial device (default from the settings, else 38400)
  --settings FILE    settings file (default QuillonDefault.ini in the working directory;
                     a missing file means the defaults)
  --answer ok|cancel how to answer the script's questions when standard input is not a
                     terminal (default cancel); on a terminal you are asked, except by a
                     gang or a station, where this answers for every unit

  --check            run nothing and open no link: list every line of the script that
                     would be skipped or cannot do what it seems to want, as
                     "SCRIPT:LINE: reason" (files named by _LF are looked for from the
                     working directory); exit status 0 when nothing was found, else 1
  --simulate         rehearse the script in virtual time against a simulated unit, with
                     no hardware and no link: prints every byte sent and received, every
                     message, status and stored file with virtual timestamps, and how long
                     the script would take on a real unit; exit status as for a run
                     (with --tcp the unit is reached over a simulated network link,
                     otherwise over a simulated serial line)
  --unit "OPTIONS"   how the simulated unit behaves, as one argument:
)" + indent_lines(sim::unit_knobs_help()) +
           R"(  --report FILE      write a JSON report of the run to FILE when it ends, also when it
                     is stopped (schema: docs/run-report.schema.json); for a gang, one
                     report holding every unit's (schema: docs/gang-report.schema.json)

  --station          load unit after unit: on each --port or --tcp on its own, wait until
                     a unit answers a carriage return with its prompt, run the script, show
                     PASS or FAIL, and wait until the unit has gone before waiting for the
                     next; runs until Ctrl-C (see docs/production.md)
  --log FILE         with --station: append one JSON line for each unit loaded to FILE
                     (schema: docs/station-log.schema.json)

Output: standard output carries everything the unit sends. Standard error carries every
status text as "status: TEXT", every message box as "message: TEXT" (further lines of a
message indented by two blanks) and every answer to a question.

Exit status: 0 when the script ended with "SUCCESS. Reading script file complete" and
every load it asked for happened; 1 when it was stopped, terminated, or could not be
opened; 2 for a usage error or when no link to the unit could be opened; 3 when the script
ran to its end but a load failed (a "load failed: line N: ..." line on standard error names
each failed line). A gang or a station ends with 0 when every unit succeeded, otherwise
with the highest exit status of its runs.

Ctrl-C ends the script after its current line (a _WP waiting for the unit ends at once); a
second Ctrl-C ends the program at once. A gang passes Ctrl-C on to every run; a station
stops waiting for units and ends once the runs in progress have ended.
)";
}

}  // namespace quillon::cli
