#pragma once

#include <string>
#include <string_view>

namespace quillon::platform::win32 {

// The tool's texts are UTF-8; the system's wide calls take UTF-16.
std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);

// The system's own words for an error code of GetLastError() or WSAGetLastError(), with the
// number, so that a message can be looked up whatever language the system speaks.
std::string system_error_text(unsigned long code);

}  // namespace quillon::platform::win32
