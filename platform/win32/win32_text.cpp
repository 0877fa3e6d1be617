/*
 * Converts text between UTF-8 and UTF-16 and turns a system error code into a UTF-8 message. Each
 * conversion asks the system twice, first for the length and then to fill a string of that size.
 * The error text is fetched wide and leaves through from_wide.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace quillon::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
    // The system call treats a source length of zero as an error, so empty text never reaches it.
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string from_wide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

std::string system_error_text(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A failed lookup leaves words empty, and the result is then the bare number, such as "error
    // 5".
    std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    // The system allocated this buffer, so it is released here, after words has copied it;
    // LocalFree accepts null.
    LocalFree(text);
    // The system ends its texts with a full stop and a line end; a message goes on after it.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                              words.back() == L' ' || words.back() == L'.')) {
        words.pop_back();
    }
    const std::string number = "error " + std::to_string(code);
    return words.empty() ? number : from_wide(words) + " (" + number + ")";
}

}  // namespace quillon::platform::win32
