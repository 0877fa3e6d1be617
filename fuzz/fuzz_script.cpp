// A script run by the whole tool (app::Tool) on the simulated platform, in virtual time,
// against a unit whose answers come from the input.
//
// Input: byte 0 chooses the link and the unit, byte 1 answers the operator's questions (bit
// i answers question i: 1 = OK/Yes), then the script text up to the first 0xFF byte, then
// the unit's replies. In "injected" mode the replies are cut at each 0xFE byte into pieces;
// whenever the tool has sent something new the next piece arrives as one block. Otherwise a
// unit model answers, with the knobs of byte 0.
//
// Byte 0: bit 0 Ethernet (else serial), bit 1 unit model (else injected replies), and for the
// unit model bit 2 silent, bit 3 never enters loader mode, bit 4 starts in loader mode, bit 5
// no echo, bit 6 floods, bit 7 drops the link after 3000 bytes.
//
// Every input ends: after kStopAfterMs of virtual time the harness asks the engine to stop
// (request_stop, and cancel_flag as the progress window's Cancel button does). A script still
// running kRunawayAfterMs later has a wait that a stop does not end, and the harness aborts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_screen.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/sim_platform.h"
#include "tool/tool.h"

namespace {

using quillon::sim::SimEventLoop;

constexpr const char* kCom = "/dev/ttyS0";
constexpr const char* kHost = "127.0.0.1";
constexpr int kPort = 3000;
constexpr std::int64_t kStopAfterMs = 60'000;
constexpr std::int64_t kRunawayAfterMs = 300'000;
constexpr std::int64_t kReplyPollMs = 5;
// A file the seed scripts load with _LF; made once per process.
constexpr const char* kFirmwarePath = "/tmp/quillon-fuzz-firmware.bin";

std::string script_path() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("quillon-fuzz-script-" + std::to_string(::getpid()) + ".sld"))
                                        .string();
    return path;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_script() {
    std::error_code ignored;
    std::filesystem::remove(script_path(), ignored);
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        pieces.emplace_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return pieces;
}

// Answers each new transmission of the tool with the next piece of the input's replies.
class InjectedUnit {
  public:
    InjectedUnit(quillon::sim::SimPlatform& platform, bool ethernet,
                 std::vector<std::string> pieces)
        : platform_(platform), ethernet_(ethernet), pieces_(std::move(pieces)) {
        schedule();
    }

  private:
    std::size_t transmitted() const {
        return ethernet_ ? platform_.socket().sent().size()
                         : platform_.serial().transmitted().size();
    }
    void schedule() {
        platform_.loop().at_world(platform_.loop().now_ms() + kReplyPollMs, [this] { poll(); });
    }
    void poll() {
        if (next_ < pieces_.size() && transmitted() > seen_) {
            seen_ = transmitted();
            const std::string& piece = pieces_[next_++];
            if (ethernet_) {
                platform_.socket().inject(piece);
            } else {
                platform_.serial().inject(piece);
            }
        }
        if (next_ < pieces_.size()) {
            schedule();
        }
    }

    quillon::sim::SimPlatform& platform_;
    bool ethernet_;
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    std::size_t seen_ = 0;
};

quillon::sim::UnitOptions unit_options(std::uint8_t mode) {
    quillon::sim::UnitOptions unit;
    unit.silent = (mode & 0x04) != 0;
    unit.never_loader = (mode & 0x08) != 0;
    unit.start_in_loader = (mode & 0x10) != 0;
    unit.echo = (mode & 0x20) == 0;
    unit.flood_bytes = (mode & 0x40) != 0 ? 5000 : 0;
    unit.drop_after_bytes = (mode & 0x80) != 0 ? 3000 : -1;
    return unit;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string firmware(3000, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    write_file(kFirmwarePath, firmware);
    // The path is made first, so that it outlives the handler that removes its file.
    static_cast<void>(script_path());
    std::atexit(remove_script);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::uint8_t answers = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split_at = rest.find('\xFF');
    const std::string_view script = rest.substr(0, split_at);
    const std::string_view replies =
        split_at == std::string_view::npos ? std::string_view{} : rest.substr(split_at + 1);
    const bool ethernet = (mode & 0x01) != 0;
    const bool unit_model = (mode & 0x02) != 0;

    quillon::sim::SimPlatform platform;
    quillon::sim::RecordingMainWindow window;
    // Outlives the tool, which may still take data while it closes the port.
    quillon::app::TerminalScreen terminal;
    quillon::app::Tool tool(platform, platform.op(), window);
    tool.await_loader_prompt();
    tool.attach_terminal(&terminal);
    for (int i = 0; i < 8; ++i) {
        platform.op().answer(((answers >> i) & 1) != 0);
        platform.op().answer_file(
            ((answers >> i) & 1) != 0 ? std::optional<std::string>(kFirmwarePath) : std::nullopt);
    }

    const quillon::sim::UnitOptions unit = unit_options(mode);
    const quillon::sim::UnitOptions* model = unit_model ? &unit : nullptr;
    if (ethernet) {
        platform.socket().add_peer(kHost, kPort, quillon::sim::FakeSocket::PeerKind::accepts,
                                   model);
        tool.connect_at_start(quillon::app::LinkChoice::tcp({127, 0, 0, 1}, kPort));
    } else {
        platform.serial().add_device(kCom, model);
        platform.serial().open(kCom);
    }
    std::optional<InjectedUnit> injected;
    if (!unit_model) {
        injected.emplace(platform, ethernet, split(replies, '\xFE'));
    }

    SimEventLoop& loop = platform.loop();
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

    write_file(script_path(), script);
    const int result = tool.run_script_file(script_path());
    // For reading a reproducer: QUILLON_FUZZ_VERBOSE=1 tells what the operator was shown.
    if (std::getenv("QUILLON_FUZZ_VERBOSE") != nullptr) {
        for (const std::string& message : platform.op().messages()) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
        quillon::sim::UnitModel* model_unit = !unit_model ? nullptr
                                              : ethernet  ? platform.socket().unit(kHost, kPort)
                                                          : platform.serial().unit(kCom);
        std::fprintf(stderr, "run_file: %d, status: %s, virtual ms: %lld, files stored: %zu\n",
                     result, window.last_status().c_str(),
                     static_cast<long long>(loop.now_ms() - start),
                     model_unit == nullptr ? std::size_t{0} : model_unit->stored().size());
    }
    return 0;
}
