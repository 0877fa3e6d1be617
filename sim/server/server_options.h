#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/unit_options.h"

namespace quillon::sim::server {

enum class TransportKind { pty, tcp };

struct ServerOptions {
    TransportKind transport = TransportKind::pty;
    int tcp_port = 0;  // 0: the system picks a free one
    // On the pseudo-terminal: bytes cross no faster than a serial line at this many baud
    // carries them (10 bits a byte). 0: as fast as the system moves them.
    int line_rate = 0;
    UnitOptions unit;
    // Set by --echo or --no-echo. Otherwise the unit echoes on the serial line and not over
    // TCP: the tool drops the echo on the serial link only, and a unit reached over the
    // network answers without it.
    std::optional<bool> echo;
    std::string store_dir;    // empty: uploads are not written anywhere
    std::string record_path;  // empty: received bytes are not recorded
    int idle_exit_seconds = 300;
    // The server ends when the unit drops the link, over TCP as on the pseudo-terminal: a
    // tool that tries to connect again then finds nothing listening.
    bool end_after_drop = false;
};

struct CommandLine {
    enum class Outcome { run, help, bad };
    Outcome outcome = Outcome::bad;
    ServerOptions options;
    std::string error;  // why the command line is bad
};

// Reads the arguments after the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace quillon::sim::server
