/*
 * Asks Windows for the IPv4 adapters in one block of memory, then walks the linked records inside
 * it and copies out each adapter's state and its addresses as text. When the query fails, the
 * result is an empty list and no error is reported.
 */
#include "platform/win32/win32_local_interfaces.h"

// winsock2.h must come before windows.h, which iphlpapi.h brings.
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format off
#include <iphlpapi.h>
// clang-format on

#include <vector>

namespace quillon::platform::win32 {

namespace {

// The adapters' list, grown as the system asks: adapters may come between two calls.
std::vector<unsigned char> adapter_list() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // On overflow the call has written the size it needs into `size`: a first try with 16384
        // bytes that needs 20000 is repeated with 20000.
        list.resize(size);
        const ULONG result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list.data()), &size);
        if (result == ERROR_SUCCESS) {
            return list;
        }
        if (result != ERROR_BUFFER_OVERFLOW) {
            break;
        }
    }
    return {};
}

}  // namespace

std::vector<LocalInterface> local_interfaces() {
    std::vector<LocalInterface> interfaces;
    // The records and the addresses they point to lie inside this buffer, so it must outlive the
    // walk below.
    const std::vector<unsigned char> list = adapter_list();
    if (list.empty()) {
        return interfaces;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(list.data());
         adapter != nullptr; adapter = adapter->Next) {
        LocalInterface local;
        local.up = adapter->OperStatus == IfOperStatusUp;
        local.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) {
                continue;
            }
            char text[INET_ADDRSTRLEN] = {};
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
                local.ipv4_addresses.emplace_back(text);
            }
        }
        // An adapter without an IPv4 address is still listed, with no addresses.
        interfaces.push_back(std::move(local));
    }
    return interfaces;
}

}  // namespace quillon::platform::win32
