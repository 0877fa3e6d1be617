/*
 * Builds a station from the units on the command line and runs it to its end. Each unit, in the
 * order given, gets a link made by the device factories and a probe that refers to that link, and
 * the pair becomes one place. The same event loop serves the probes, gives the station its clock
 * and is pumped through the callback handed to run_station.
 */
#include "cli/production/station_entry.h"

#include <iostream>
#include <vector>

#include "cli/production/probe_settings.h"
#include "cli/production/production_entry.h"
#include "cli/production/serial_probe.h"
#include "cli/production/station.h"
#include "cli/production/tcp_probe.h"

namespace quillon::cli::production {

int run_station_on(const CliOptions& options, const StationDevices& devices) {
    const ProbeSettings probe = probe_settings(options);
    // The links outlive the probes that use them.
    std::vector<std::unique_ptr<platform::SerialPort>> serial_ports;
    std::vector<std::unique_ptr<platform::ClientSocket>> sockets;
    std::vector<StationPlace> places;
    for (const UnitLink& unit : options.units) {
        if (unit.kind == UnitLink::Kind::serial) {
            serial_ports.push_back(devices.make_serial_port());
            serial_ports.back()->set_line_settings(probe.line);
            places.push_back(
                {unit, std::make_unique<SerialProbe>(*serial_ports.back(), devices.loop,
                                                     unit.device, probe.prompts)});
        } else {
            // TcpProbe keeps a reference to the socket. It stays valid when the vector grows,
            // since growth moves the pointers and not the sockets.
            sockets.push_back(devices.make_socket());
            places.push_back(
                {unit, std::make_unique<TcpProbe>(*sockets.back(), devices.loop, unit.host,
                                                  unit.port, probe.prompts)});
        }
    }

    const std::unique_ptr<ChildProcesses> children = system_child_processes();
    ProductionConsole console(std::cout, std::cerr, this_terminal());
    // Must outlive setup, whose lambda reads the level by reference.
    const StopRequests stops;
    platform::EventLoop& loop = devices.loop;
    const ProductionSetup setup{options,         *children,
                                console,         [&loop] { return loop.now_ms(); },
                                wall_clock(),    [&stops] { return stops.level(); },
                                this_host_name()};
    return run_station(setup, std::move(places), [&loop] { loop.pump(); });
}

}  // namespace quillon::cli::production
