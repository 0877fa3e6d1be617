#pragma once

#include <functional>
#include <memory>

#include "cli/cli_options.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/serial_port.h"

namespace quillon::cli::production {

// What a system's entry gives the station's probes: its event loop, pumped between the waits
// for the runs, and ports and sockets that live on it.
struct StationDevices {
    platform::EventLoop& loop;
    std::function<std::unique_ptr<platform::SerialPort>()> make_serial_port;
    std::function<std::unique_ptr<platform::ClientSocket>()> make_socket;
};

// The station of the command line on the devices a system gives: a probe for each place, then
// unit after unit until Ctrl-C. Answers the exit status.
int run_station_on(const CliOptions& options, const StationDevices& devices);

}  // namespace quillon::cli::production
