/*
 * Turns the counted lines of a settings stream into a Settings object, and reads the brand from
 * position 23 in a separate pass. For settings, a line goes from read_counted_lines to
 * SettingsReader::take, which filters by position and length, and then to apply, which converts
 * the text after "=" and stores it. A refused value leaves its field as it was, so defaults
 * survive. The file and text entry points share the same parsing.
 */
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "settings/settings.h"
#include "settings/settings_values.h"

namespace quillon::app {

namespace {

constexpr int kBrandPosition = 23;

// The view points into `line` and is valid only while that string lives. "A=b=c" gives "b=c" and
// "A=" an empty view; only a line with no "=" gives nothing, so callers can tell a blank value
// from a missing one.
std::optional<std::string_view> value_of(const std::string& line) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return std::string_view(line).substr(equals + 1);
}

std::string too_long_message(int position, std::size_t limit) {
    return "Note: Setting " + std::to_string(position) + " in QuillonDefault.ini is longer than " +
           std::to_string(limit) + " characters and was ignored.";
}

bool one_of(int value, std::initializer_list<int> accepted) {
    for (int candidate : accepted) {
        if (value == candidate) {
            return true;
        }
    }
    return false;
}

// Positions that carry a setting in read_settings; the others count and are ignored.
bool carries_setting(int position) {
    return (position >= 1 && position <= 8) || position == 14 || position == 15 ||
           (position >= 19 && position <= 22) || (position >= 24 && position <= 27);
}

class SettingsReader {
  public:
    Settings settings;

    void take(const CountedLine& line) {
        // Tested before the length, so an overlong line at an unused position such as 9 produces
        // no message.
        if (!carries_setting(line.position)) {
            return;
        }
        // An overlong line arrives with empty text, so it must be reported here; value_of would
        // find no "=" and the line would be dropped silently.
        if (line.too_long) {
            settings.messages.push_back(too_long_message(line.position, kLineMax));
            return;
        }
        if (const auto value = value_of(line.text)) {
            apply(line.position, *value);
        }
    }

  private:
    // A text value that does not fit its field is ignored: a cut path or command word would
    // name something the operator never wrote.
    std::optional<std::string> fitting_text(int position, std::string_view text,
                                            std::size_t limit) {
        if (text.size() > limit) {
            settings.messages.push_back(too_long_message(position, limit));
            return std::nullopt;
        }
        return std::string(text);
    }

    void apply(int position, std::string_view value) {
        const std::string_view trim = trimmed(value);
        switch (position) {
            case 1:
                if (const auto number = com_number_in(value)) {
                    settings.ComPortNumber = *number;
                }
                break;
            case 2: {
                // Text without digits reads as 0, which is not in the list, so it is reported like
                // any other unlisted rate and BaudRate keeps its value.
                const int baud = leading_number(value);
                if (one_of(baud, {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})) {
                    settings.BaudRate = baud;
                } else {
                    settings.messages.emplace_back(kInvalidBaudRate);
                }
                break;
            }
            case 3:
                if (const int bits = leading_number(value); bits >= 5 && bits <= 8) {
                    settings.DataBits = bits;
                }
                break;
            case 4:
                // Here 0 is in range, so text without digits selects parity 0; data bits and stop
                // bits refuse that 0.
                if (const int parity = leading_number(value); parity >= 0 && parity <= 4) {
                    settings.Parity = static_cast<platform::Parity>(parity);
                }
                break;
            case 5:
                if (const int bits = leading_number(value); bits == 1 || bits == 2) {
                    settings.StopBits = bits;
                }
                break;
            case 6:
                if (auto text = fitting_text(position, trim, Settings::kAutoScriptFileMax)) {
                    settings.AutoScriptFile = std::move(text);
                }
                break;
            case 7:
                // No limit applies beyond kLineMax for the whole line, and an empty value replaces
                // the folder with an empty string.
                settings.ScriptFolder = std::string(trim);
                break;
            case 8:
                if (folded_run_mode(value) == "AUTOMATIC") {
                    settings.AutomaticMode = true;
                }
                break;
            case 14:
                // An empty value stores NUL rather than keeping the earlier character, and since
                // only spaces are trimmed, a tab can be the prompt character.
                settings.PromptChar1 = trim.empty() ? '\0' : trim.front();
                break;
            case 15:
                settings.PromptChar2 = trim.empty() ? '\0' : trim.front();
                break;
            case 19:
                if (trim.empty()) {
                    break;
                }
                if (auto text = fitting_text(position, trim, Settings::kLoaderModeCommandMax)) {
                    // The limit is checked before CR LF is added, so the stored command can be two
                    // characters longer than kLoaderModeCommandMax.
                    settings.LoaderModeCommand = *text + "\r\n";
                }
                break;
            case 20:
                if (const int visible = leading_number(trim); visible == 0 || visible == 1) {
                    settings.TerminalVisible = visible;
                }
                break;
            case 21:
                if (const int colour = leading_number(trim); colour >= 0 && colour <= 5) {
                    settings.TerminalBackColor = colour;
                }
                break;
            case 22:
                if (const int colour = leading_number(trim); colour >= 0 && colour <= 5) {
                    settings.TerminalTextColor = colour;
                }
                break;
            case 24:
                if (trim.empty()) {
                    break;
                }
                if (auto text = fitting_text(position, trim, Settings::kTextMax)) {
                    settings.UploadCommandWord = std::move(text);
                }
                break;
            case 25:
                // The match is exact: "true", or "TRUE" with a trailing space, leaves the flag
                // alone.
                if (trim == "TRUE") {
                    settings.SkipComProbe = true;
                }
                break;
            case 26:
                if (const auto address = unit_address_in(trim)) {
                    settings.UnitIPAddress = address;
                }
                break;
            case 27:
                if (const auto port = unit_port_in(trim)) {
                    settings.UnitPortNumber = port;
                }
                break;
            default:
                break;
        }
    }
};

Settings read_settings_from(std::istream& in) {
    SettingsReader reader;
    read_counted_lines(in, [&reader](const CountedLine& line) { reader.take(line); });
    // A member of a local object is not moved implicitly on return; without std::move the settings
    // would be copied.
    return std::move(reader.settings);
}

std::optional<int> read_brand_from(std::istream& in) {
    std::optional<int> brand;
    read_counted_lines(in, [&brand](const CountedLine& line) {
        if (line.position != kBrandPosition || line.too_long) {
            return;
        }
        if (const auto value = value_of(line.text)) {
            // A value without digits gives brand 0, whereas a missing or overlong line, or one
            // with no "=", leaves the result empty.
            brand = leading_number(trimmed(*value));
        }
    });
    return brand;
}

}  // namespace

Settings read_settings(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields the same defaults as an empty one.
    if (!file) {
        return {};
    }
    return read_settings_from(file);
}

Settings read_settings_text(std::string_view text) {
    std::istringstream in{std::string(text)};
    return read_settings_from(in);
}

std::optional<int> read_brand(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return read_brand_from(file);
}

std::optional<int> read_brand_text(std::string_view text) {
    std::istringstream in{std::string(text)};
    return read_brand_from(in);
}

}  // namespace quillon::app
