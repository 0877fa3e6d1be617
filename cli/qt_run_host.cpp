/*
 * Runs a script with the Qt platform as its devices. It sets up the Qt application, fills a
 * RunHost with a device factory and an IPv4 lookup, and hands both to run_script, whose result is
 * the exit status.
 */
#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>

#include "cli/cli_run.h"
#include "platform/qt/qt_platform.h"

namespace quillon::cli {

namespace {

std::optional<QHostAddress> ipv4_address_of(const std::string& host) {
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(host)) &&
        address.protocol() == QAbstractSocket::IPv4Protocol) {
        return address;
    }
    // Not a literal IPv4 address, so the name is looked up; fromName() blocks until the answer is
    // there. The first IPv4 address wins and IPv6 ones are passed over.
    for (const QHostAddress& found :
         QHostInfo::fromName(QString::fromStdString(host)).addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> ipv4_of(const std::string& host) {
    const std::optional<QHostAddress> address = ipv4_address_of(host);
    if (!address) {
        return std::nullopt;
    }
    const quint32 ip = address->toIPv4Address();
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
        static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
}

}  // namespace

int run_script_from_command_line(const CliOptions& options) {
    // The real adapters live on Qt's event loop.
    int argc = 1;
    char name[] = "quillon-cli";
    // Qt goes on using argc and argv, so they are declared before the application and outlive it.
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(name);
    RunHost host;
    host.make_devices = [] { return std::make_unique<platform::qt::QtPlatform>(); };
    host.ipv4_of = ipv4_of;
    return run_script(options, host);
}

}  // namespace quillon::cli
