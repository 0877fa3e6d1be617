#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"
#include "settings/settings_lines.h"

namespace quillon::app {

inline constexpr const char* kInvalidBaudRate =
    "Error! Baud Rate set in QuillonDefault.ini file is invalid!";

// What "QuillonDefault.ini" sets; the number after each value is its counted line. A value
// the file does not give, or refuses, stays absent so that the value held before is kept.
struct Settings {
    // The tool holds these texts in fields of fixed size. A longer text is ignored with a
    // message: cut, it would name a file or command the operator never wrote.
    static constexpr std::size_t kTextMax = 19;
    static constexpr std::size_t kLoaderModeCommandMax = 17;  // CR LF is appended
    static constexpr std::size_t kAutoScriptFileMax = 199;

    std::optional<int> ComPortNumber;                 // 1
    std::optional<int> BaudRate;                      // 2
    std::optional<int> DataBits;                      // 3
    std::optional<platform::Parity> Parity;           // 4
    std::optional<int> StopBits;                      // 5
    std::optional<std::string> AutoScriptFile;        // 6
    std::optional<std::string> ScriptFolder;          // 7
    bool AutomaticMode = false;                       // 8, RunMode; the file only turns it on
    std::optional<char> PromptChar1;                  // 14; NUL when the value is empty
    std::optional<char> PromptChar2;                  // 15
    std::optional<std::string> LoaderModeCommand;     // 19, with CR LF appended
    std::optional<int> TerminalVisible;               // 20: 0 or 1
    std::optional<int> TerminalBackColor;             // 21: 0 to 5
    std::optional<int> TerminalTextColor;             // 22: 0 to 5
    std::optional<std::string> UploadCommandWord;     // 24, becomes load_command
    bool SkipComProbe = false;                        // 25; the file only turns it on
    std::optional<std::array<int, 4>> UnitIPAddress;  // 26
    std::optional<int> UnitPortNumber;                // 27

    // Message boxes to show, in the order of the lines that caused them.
    std::vector<std::string> messages;

    bool operator==(const Settings&) const = default;
};

// Settings 1 to 27 but 23. A file that cannot be opened gives nothing, silently.
Settings read_settings(const std::filesystem::path& path = kSettingsFileName);
Settings read_settings_text(std::string_view text);

// Setting 23, read on its own for the start-up picture window: nothing when the file cannot
// be opened, has fewer counted lines, or line 23 has no "=".
std::optional<int> read_brand(const std::filesystem::path& path = kSettingsFileName);
std::optional<int> read_brand_text(std::string_view text);

}  // namespace quillon::app
