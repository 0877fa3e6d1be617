// Reads arbitrary bytes as the settings file "QuillonDefault.ini": all of settings 1 to 27
// and, on its own, the brand number of setting 23.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quillon::app::Settings settings = quillon::app::read_settings_text(text);
    static_cast<void>(settings);
    static_cast<void>(quillon::app::read_brand_text(text));
    return 0;
}
