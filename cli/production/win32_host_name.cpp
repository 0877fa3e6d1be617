#include <windows.h>

#include <string>

#include "cli/production/production_setup.h"
#include "platform/win32/win32_text.h"

namespace quillon::cli::production {

// The name the network knows this PC by, as gethostname() tells it on Linux, rather than the
// older upper-case name of Windows networking.
std::string this_host_name() {
    DWORD length = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &length);
    std::wstring name(length, L'\0');
    if (length == 0 || !GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length)) {
        return {};
    }
    name.resize(length);
    return platform::win32::from_wide(name);
}

}  // namespace quillon::cli::production
