// The settings file all the way into the engine: arbitrary bytes read as "QuillonDefault.ini",
// put into the tool as the desktop tool and quillon-cli do at start (port, line parameters,
// prompt characters, loader and load words, ...), and then a fixed script that queries the
// unit and loads a file runs with them on the simulated platform, in virtual time. Whatever
// the file says, the run ends and no buffer is overrun.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tool/tool.h"

namespace {

constexpr const char* kCom = "/dev/ttyS0";
constexpr std::int64_t kStopAfterMs = 120'000;
constexpr std::int64_t kRunawayAfterMs = 300'000;

std::filesystem::path scratch(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("quillon-fuzz-settings-") + std::to_string(::getpid()) + "-" + name);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_files() {
    std::error_code ignored;
    std::filesystem::remove(scratch("load.sld"), ignored);
    std::filesystem::remove(scratch("firmware.bin"), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    write_file(scratch("firmware.bin"), std::string(2500, '\x5a'));
    write_file(scratch("load.sld"), "_TC \"^M\"\n_QC \"VER\"\n_AL \"1\" _DM \"old\"\n_LF " +
                                        scratch("firmware.bin").string() +
                                        "\n_LA 1000\n_LV DATE\n_LD\n_SC \"BYE\"\n");
    std::atexit(remove_files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quillon::app::Settings settings = quillon::app::read_settings_text(text);

    quillon::sim::SimPlatform platform;
    quillon::sim::RecordingMainWindow window;
    quillon::app::Tool tool(platform, platform.op(), window);
    tool.apply(settings);
    tool.await_loader_prompt();
    const quillon::sim::UnitOptions unit;
    platform.serial().add_device(kCom, &unit);
    platform.serial().open(kCom);

    quillon::sim::SimEventLoop& loop = platform.loop();
    const std::int64_t start = loop.now_ms();
    loop.at_world(start + kStopAfterMs, [&tool] {
        tool.request_stop();
        tool.cancel_transfer();
    });
    loop.at_world(start + kStopAfterMs + kRunawayAfterMs, [] {
        std::fprintf(stderr, "the script still runs %lld virtual ms after it was told to stop\n",
                     static_cast<long long>(kRunawayAfterMs));
        std::abort();
    });
    tool.run_script_file(scratch("load.sld").string());
    return 0;
}
