/*
 * Runs a station on Qt's adapters: a device given twice is refused before any Qt object exists,
 * then the application and the event loop are made, and run_station_on() gets the loop with
 * factories for new ports and sockets.
 */
#include <QCoreApplication>
#include <memory>

#include "cli/production/production_entry.h"
#include "cli/production/station_entry.h"
#include "platform/qt/qt_client_socket.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"

namespace quillon::cli::production {

int run_station_from_command_line(const CliOptions& options) {
    if (const int refused = refuse_place_given_twice(options); refused != 0) {
        return refused;
    }
    // The probes' adapters live on Qt's event loop.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so both must outlive app.
    char name[] = "quillon-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(name);
    platform::qt::QtEventLoop loop;
    return run_station_on(options,
                          {loop, [] { return std::make_unique<platform::qt::QtSerialPort>(); },
                           [] { return std::make_unique<platform::qt::QtClientSocket>(); }});
}

}  // namespace quillon::cli::production
