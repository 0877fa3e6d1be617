#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "cli/production/places_given_twice.h"
#include "platform/win32/win32_text.h"

namespace quillon::cli::production {

namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

std::wstring upper_case(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

}  // namespace

std::string system_place_identity(const UnitLink& unit) {
    using platform::win32::from_wide;
    if (unit.kind == UnitLink::Kind::tcp) {
        return "tcp " + unit.host + ":" + std::to_string(unit.port);
    }
    // COM3, com3 and \\.\COM3 are one port: Windows names its devices without regard to case,
    // and the runner opens every COM name through \\.\ anyway.
    std::wstring name = upper_case(platform::win32::to_wide(unit.device));
    if (name.starts_with(kDevicePrefix)) {
        return "device " + from_wide(name.substr(kDevicePrefix.size()));
    }
    if (name.find_first_of(L"\\/:") == std::wstring::npos) {
        return "device " + from_wide(name);
    }
    // A file or a path to a device: the same file by any relative name or case.
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    if (length == 0 || GetFullPathNameW(name.c_str(), length, full.data(), nullptr) == 0) {
        return "path " + from_wide(name);
    }
    full.resize(full.find(L'\0') == std::wstring::npos ? full.size() : full.find(L'\0'));
    return "path " + from_wide(full);
}

}  // namespace quillon::cli::production
