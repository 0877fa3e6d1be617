// The reference for the upload benchmark: how long a script takes on the simulated platform,
// where only the pauses the unit needs and the tool's own waits take time. The same script
// run for real against quillon-unit-sim should take no longer than this, give or take the
// tool's own cost, which is what the benchmark measures.
//
// Usage: quillon-bench-upload-virtual [--tcp | --serial] SCRIPT   (default --tcp)
// Run it in the folder the script's _LF names files from. Prints the duration in ms.
// A pseudo-terminal has no line rate, so --serial runs the simulated line fast enough that
// each block of the upload has left before the tool's first 1 ms poll for it.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tool/tool.h"

namespace {

constexpr int kLineFasterThanAnyPoll = 100'000'000;

}  // namespace

int main(int argc, char** argv) {
    using namespace quillon;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool serial = !args.empty() && args[0] == "--serial";
    const bool link_named = !args.empty() && (serial || args[0] == "--tcp");
    if (args.size() != (link_named ? 2u : 1u)) {
        std::fprintf(stderr, "usage: %s [--tcp | --serial] SCRIPT\n", argv[0]);
        return 2;
    }
    const std::string& script = args.back();
    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    app::Tool tool(platform, platform.op(), window);
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    tool.await_loader_prompt();
    std::int64_t start = 0;
    if (serial) {
        // Echoes, as quillon-unit-sim does on a pseudo-terminal.
        platform.serial().add_device("/dev/pts/virtual", &unit);
        platform::LineSettings line = tool.line_settings();
        line.baud = kLineFasterThanAnyPoll;
        tool.set_line_settings(line);
        start = platform.loop().now_ms();
        if (!platform.serial().open("/dev/pts/virtual").ok) {
            std::fprintf(stderr, "the simulated serial device did not open\n");
            return 1;
        }
    } else {
        unit.echo = false;  // as quillon-unit-sim over TCP
        platform.socket().add_peer("127.0.0.1", 3000, sim::FakeSocket::PeerKind::accepts, &unit);
        start = platform.loop().now_ms();
        tool.connect_at_start(app::LinkChoice::tcp({127, 0, 0, 1}, 3000));
    }
    tool.run_script_file(script);
    const auto elapsed = platform.loop().now_ms() - start;
    if (tool.outcome() != script::RunOutcome::success) {
        std::fprintf(stderr, "the script did not succeed in virtual time: %s\n",
                     window.last_status().c_str());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}
