#include <memory>

#include "cli/production/production_entry.h"
#include "cli/production/station_entry.h"
#include "platform/win32/win32_client_socket.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_serial_port.h"

namespace quillon::cli::production {

int run_station_from_command_line(const CliOptions& options) {
    if (const int refused = refuse_place_given_twice(options); refused != 0) {
        return refused;
    }
    // The probes' ports and sockets live on the runner's own event loop, pumped between the
    // waits for the runs.
    platform::win32::Win32EventLoop loop;
    return run_station_on(
        options,
        {loop, [&loop] { return std::make_unique<platform::win32::Win32SerialPort>(loop); },
         [&loop] { return std::make_unique<platform::win32::Win32ClientSocket>(loop); }});
}

}  // namespace quillon::cli::production
