#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

inline constexpr int kDefaultTcpPort = 3000;

struct CliOptions {
    enum class Link { from_settings, serial, tcp };
    enum class Answer { ok, cancel };
    enum class Mode { run, check, simulate };

    Mode mode = Mode::run;
    Link link = Link::from_settings;
    std::string device;  // with Link::serial
    std::string host;    // with Link::tcp
    int port = kDefaultTcpPort;
    std::optional<int> baud;
    std::string settings_file = "QuillonDefault.ini";
    Answer answer = Answer::cancel;
    std::string script;
    std::string unit_knobs;   // with Mode::simulate: how the simulated unit behaves
    std::string report_file;  // empty: no report of the run is written
    bool help = false;
};

struct ParsedOptions {
    std::optional<CliOptions> options;  // nothing when the command line is wrong
    std::string error;
};

// The value of --tcp: HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT.
struct TcpTarget {
    std::string host;
    int port = kDefaultTcpPort;
    std::string error;  // why the value does not do; empty when it does
};
TcpTarget parse_tcp_target(std::string_view text);

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace quillon::cli
