#include "sim/server/server_options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace quillon::sim::server {

namespace {

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();

template <typename Number>
std::optional<Number> parse_integer(const std::string& text, Number low, Number high) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Takes an option's value; answers what the option wants when the value does not do.
using ValueSetter = std::function<std::string(ServerOptions&, const std::string&)>;

template <typename Number>
ValueSetter integer_option(Number low, Number high,
                           std::function<void(ServerOptions&, Number)> set) {
    return [=](ServerOptions& options, const std::string& value) -> std::string {
        const auto number = parse_integer(value, low, high);
        if (!number) {
            return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        }
        set(options, *number);
        return {};
    };
}

ValueSetter char_option(char UnitOptions::*field) {
    return [field](ServerOptions& options, const std::string& value) -> std::string {
        if (value.size() != 1) {
            return "one character";
        }
        options.unit.*field = value[0];
        return {};
    };
}

// A command word: the unit splits an upload header at blanks, so a load word with a blank
// could never match; the loader word keeps to the same rule.
ValueSetter word_option(std::string UnitOptions::*field) {
    return [field](ServerOptions& options, const std::string& value) -> std::string {
        if (value.empty() || value.find(' ') != std::string::npos) {
            return "a word without blanks";
        }
        options.unit.*field = value;
        return {};
    };
}

ValueSetter path_option(std::string ServerOptions::*field) {
    return [field](ServerOptions& options, const std::string& value) -> std::string {
        if (value.empty()) {
            return "a path";
        }
        options.*field = value;
        return {};
    };
}

const std::map<std::string_view, ValueSetter>& value_options() {
    static const std::map<std::string_view, ValueSetter> options{
        {"--tcp", integer_option<int>(0, 65535,
                                      [](ServerOptions& o, int port) {
                                          o.transport = TransportKind::tcp;
                                          o.tcp_port = port;
                                      })},
        {"--version",
         [](ServerOptions& o, const std::string& value) -> std::string {
             o.unit.version = value;
             return {};
         }},
        {"--prompt", char_option(&UnitOptions::prompt_char)},
        {"--loader-prompt", char_option(&UnitOptions::loader_prompt_char)},
        {"--loader-word", word_option(&UnitOptions::loader_word)},
        {"--load-word", word_option(&UnitOptions::load_word)},
        {"--latency",
         integer_option<int>(0, 600000,
                             [](ServerOptions& o, int ms) { o.unit.reply_latency_ms = ms; })},
        {"--drop-after", integer_option<std::int64_t>(0, kMaxBytes,
                                                      [](ServerOptions& o, std::int64_t bytes) {
                                                          o.unit.drop_after_bytes = bytes;
                                                      })},
        {"--flood", integer_option<std::int64_t>(
                        0, kMaxBytes,
                        [](ServerOptions& o, std::int64_t bytes) { o.unit.flood_bytes = bytes; })},
        {"--store", path_option(&ServerOptions::store_dir)},
        {"--record", path_option(&ServerOptions::record_path)},
        // The idle time is counted by a millisecond timer of int range.
        {"--idle-exit",
         integer_option<int>(1, 2000000,
                             [](ServerOptions& o, int seconds) { o.idle_exit_seconds = seconds; })},
    };
    return options;
}

const std::map<std::string_view, void (*)(ServerOptions&)>& flag_options() {
    static const std::map<std::string_view, void (*)(ServerOptions&)> options{
        {"--pty", [](ServerOptions& o) { o.transport = TransportKind::pty; }},
        {"--start-in-loader", [](ServerOptions& o) { o.unit.start_in_loader = true; }},
        {"--echo", [](ServerOptions& o) { o.echo = true; }},
        {"--no-echo", [](ServerOptions& o) { o.echo = false; }},
        {"--silent", [](ServerOptions& o) { o.unit.silent = true; }},
        {"--never-loader", [](ServerOptions& o) { o.unit.never_loader = true; }},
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
        if (arg == "--pty" || arg == "--tcp") {
            ++transports;
        }
        if (const auto flag = flag_options().find(arg); flag != flag_options().end()) {
            flag->second(line.options);
            continue;
        }
        const auto option = value_options().find(arg);
        if (option == value_options().end()) {
            return bad((arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg);
        }
        if (i + 1 == args.size()) {
            return bad(arg + " needs a value");
        }
        const std::string& value = args[++i];
        if (const std::string wanted = option->second(line.options, value); !wanted.empty()) {
            return bad(arg + " wants " + wanted + ", not \"" + value + "\"");
        }
    }
    if (transports != 1) {
        return bad("give exactly one of --pty and --tcp PORT");
    }
    ServerOptions& options = line.options;
    options.unit.echo = options.echo.value_or(options.transport == TransportKind::pty);
    line.outcome = CommandLine::Outcome::run;
    return line;
}

std::string usage_text() {
    return R"(Usage: quillon-unit-sim (--pty | --tcp PORT) [options]

Serves a simulated unit, so that scripts can be tried without hardware.

Where the unit listens (exactly one):
  --pty                 open a pseudo-terminal; the first line of output is its device path
  --tcp PORT            listen on 127.0.0.1:PORT (0 picks a free port); one client is served
                        at a time, the next waits until it leaves; the first line of output
                        is "listening 127.0.0.1:PORT"

How the unit behaves:
  --version TEXT        the answer to VER (default 1.05)
  --prompt C            the command-line prompt (default #)
  --loader-prompt C     the prompt in loader mode (default >)
  --loader-word W       the command that enters loader mode (default LOADR)
  --load-word W         the first word of an upload header (default LF)
  --start-in-loader     start in loader mode
  --echo, --no-echo     echo what the tool sends, or not (default: echo on the
                        pseudo-terminal, none over TCP, as units reached over a network do)
  --silent              answer nothing at all
  --never-loader        answer only with the command-line prompt, also to the loader word
  --latency MS          wait this long before each answer (not before the echo)
  --drop-after BYTES    drop the link once this many bytes have arrived: reset the TCP
                        connection, or close the pseudo-terminal so that the device goes away
                        (the server then ends)
  --flood BYTES         answer each line end with this much text and no prompt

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
