/*
 * Runs a script on Windows by giving run_script a host with two callbacks: one makes the
 * platform's devices, the other resolves a host name to an IPv4 address.
 */
#include <fcntl.h>
#include <io.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

#include "cli/cli_run.h"
#include "platform/win32/win32_platform.h"

namespace quillon::cli {

namespace {

// Each successful WSAStartup needs its own WSACleanup, so both happen within the call; a failed
// start or lookup gives nullopt.
std::optional<std::array<std::uint8_t, 4>> ipv4_of(const std::string& host) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::optional<std::array<std::uint8_t, 4>> address;
    // Only the first result is used, and its four bytes are copied out before freeaddrinfo
    // releases the list.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof ipv4));
        address.emplace();
        std::memcpy(address->data(), &ipv4.sin_addr, 4);  // in network order: a.b.c.d
        freeaddrinfo(found);
    }
    WSACleanup();
    return address;
}

}  // namespace

int run_script_from_command_line(const CliOptions& options) {
    // Standard output carries the unit's bytes unchanged: no CR may be slipped before an LF.
    _setmode(_fileno(stdout), _O_BINARY);
    RunHost host;
    host.make_devices = [] { return std::make_unique<platform::win32::Win32Platform>(); };
    host.ipv4_of = ipv4_of;
    return run_script(options, host);
}

}  // namespace quillon::cli
