// The reference for the upload benchmark: how long a script takes on the simulated platform,
// where only the pauses the unit needs and the tool's own waits take time. The same script
// run for real against quillon-unit-sim should take no longer than this, give or take the
// tool's own cost, which is what the benchmark measures.
//
// Usage: quillon-bench-upload-virtual SCRIPT   (run in the folder the script's _LF names
// files from; the unit is reached over TCP, as in the real run)
#include <cstdio>
#include <vector>

#include "app/tool.h"
#include "script/script_messages.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"

int main(int argc, char** argv) {
    using namespace quillon;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    sim::SimPlatform platform;
    sim::RecordingMainWindow window;
    app::Tool tool(platform, window, [] { return std::vector<link::LocalInterface>{}; });
    sim::UnitOptions unit;
    unit.start_in_loader = true;
    platform.socket().add_peer("127.0.0.1", 3000, sim::FakeSocket::PeerKind::accepts, &unit);
    tool.await_loader_prompt();
    using Field = link::EthernetField;
    tool.ethernet.set_text(Field::IPEdit1, "127");
    tool.ethernet.set_text(Field::IPEdit2, "0");
    tool.ethernet.set_text(Field::IPEdit3, "0");
    tool.ethernet.set_text(Field::IPEdit4, "1");
    tool.ethernet.set_text(Field::PortNumberTxEdit, "3000");
    const auto start = platform.loop().now_ms();
    tool.ethernet.ConnectButtonClick();
    tool.run_script_file(argv[1]);
    const auto elapsed = platform.loop().now_ms() - start;
    if (window.last_status() != script::kStatusSuccess) {
        std::fprintf(stderr, "the script did not succeed in virtual time: %s\n",
                     window.last_status().c_str());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}
