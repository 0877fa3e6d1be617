/*
 * Lists the network interfaces Qt reports at the time of the call, with their up and loopback
 * flags and IPv4 addresses as text.
 */
#include "platform/qt/qt_local_interfaces.h"

#include <QNetworkInterface>

namespace quillon::platform::qt {

std::vector<LocalInterface> local_interfaces() {
    std::vector<LocalInterface> interfaces;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        LocalInterface local;
        local.up = interface.flags().testFlag(QNetworkInterface::IsUp);
        local.loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                local.ipv4_addresses.push_back(entry.ip().toString().toStdString());
            }
        }
        // Interfaces that are down or have no IPv4 address are kept too, with an empty address
        // list in the latter case.
        interfaces.push_back(std::move(local));
    }
    return interfaces;
}

}  // namespace quillon::platform::qt
