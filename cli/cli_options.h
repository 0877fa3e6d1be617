#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ethernet_address.h"
#include "settings/settings_lines.h"

namespace quillon::cli {

// One unit on a production line: a serial device or a TCP address.
struct UnitLink {
    enum class Kind { serial, tcp };

    Kind kind = Kind::serial;
    std::string label;   // the short name given as LABEL=...; empty when none was
    std::string device;  // serial
    std::string host;    // tcp
    int port = link::kDefaultUnitPort;

    // How the output names the unit: its label, else its address.
    std::string name() const;
    // The device as given, or HOST:PORT.
    std::string address() const;
    // The options that make a single run reach this unit.
    std::vector<std::string> arguments() const;
};

struct CliOptions {
    enum class Link { from_settings, serial, tcp };
    enum class Answer { ok, cancel };
    // gang: the script on several units at once; station: on unit after unit.
    enum class Mode { run, check, simulate, gang, station };

    Mode mode = Mode::run;
    // The first link given (the only one of a single run).
    Link link = Link::from_settings;
    std::string device;  // with Link::serial
    std::string host;    // with Link::tcp
    int port = link::kDefaultUnitPort;
    // Every --port and --tcp, in the order given.
    std::vector<UnitLink> units;
    std::string log_file;  // with Mode::station: one JSON line per unit; empty for none
    std::optional<int> baud;
    std::string settings_file = app::kSettingsFileName;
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
    int port = link::kDefaultUnitPort;
    std::string error;  // why the value does not do; empty when it does
};
TcpTarget parse_tcp_target(std::string_view text);

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace quillon::cli
