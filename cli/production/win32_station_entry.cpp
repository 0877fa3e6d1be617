#include <iostream>
#include <memory>
#include <vector>

#include "cli/production/probe_settings.h"
#include "cli/production/production_entry.h"
#include "cli/production/serial_probe.h"
#include "cli/production/station.h"
#include "cli/production/tcp_probe.h"
#include "platform/win32/win32_client_socket.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_serial_port.h"

namespace quillon::cli::production {

int run_station_from_command_line(const CliOptions& options) {
    if (const int refused = refuse_place_given_twice(options); refused != 0) {
        return refused;
    }
    const ProbeSettings probe = probe_settings(options);

    // The probes' ports and sockets live on the runner's own event loop, pumped between the
    // waits for the runs.
    platform::win32::Win32EventLoop loop;
    // The links outlive the probes that use them.
    std::vector<std::unique_ptr<platform::win32::Win32SerialPort>> serial_ports;
    std::vector<std::unique_ptr<platform::win32::Win32ClientSocket>> sockets;
    std::vector<StationPlace> places;
    for (const UnitLink& unit : options.units) {
        if (unit.kind == UnitLink::Kind::serial) {
            serial_ports.push_back(std::make_unique<platform::win32::Win32SerialPort>(loop));
            serial_ports.back()->set_line_settings(probe.line);
            places.push_back({unit, std::make_unique<SerialProbe>(*serial_ports.back(), loop,
                                                                  unit.device, probe.prompts)});
        } else {
            sockets.push_back(std::make_unique<platform::win32::Win32ClientSocket>(loop));
            places.push_back({unit, std::make_unique<TcpProbe>(*sockets.back(), loop, unit.host,
                                                               unit.port, probe.prompts)});
        }
    }

    const std::unique_ptr<ChildProcesses> children = system_child_processes();
    ProductionConsole console(std::cout, std::cerr, this_terminal());
    const StopRequests stops;
    const ProductionSetup setup{options,         *children,
                                console,         [&loop] { return loop.now_ms(); },
                                wall_clock(),    [&stops] { return stops.level(); },
                                this_host_name()};
    return run_station(setup, std::move(places), [&loop] { loop.pump(); });
}

}  // namespace quillon::cli::production
