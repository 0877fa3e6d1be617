// The reply collectors (serial: collect_serial_block, Ethernet: what the active link reads
// from the socket) fed what a unit might send, in arrivals of arbitrary sizes, while a reply
// is awaited and while it is not. After every arrival reply_buffer's last byte is still zero and
// reply_len counts at most the 999 bytes before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "link/command_exchange.h"
#include "tests/support/sim_platform.h"

namespace {

constexpr const char* kCom = "/dev/ttyS0";
constexpr const char* kHost = "127.0.0.1";
constexpr int kPort = 3000;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "collector invariant broken: %s\n", what);
        std::abort();
    }
}

// A small reader of the input; past its end it answers zeros and empty blocks.
class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return bytes_.empty(); }
    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t value = bytes_[0];
        bytes_ = bytes_.subspan(1);
        return value;
    }
    std::string_view block(std::size_t wanted) {
        const std::size_t count = std::min(wanted, bytes_.size());
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data()), count);
        bytes_ = bytes_.subspan(count);
        return text;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

// The input is a list of arrivals. Each is led by a control byte and a two-byte length:
// bit 0 of the control picks the socket, bit 1 marks a reply as awaited, bit 2 sets the
// prompt characters and prompt_min_pos from the next three bytes, bit 3 lets virtual time
// pass before the arrival is delivered.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::sim::SimPlatform platform;
    quillon::link::CancelFlag cancel_flag;
    quillon::link::CommandExchange exchange(platform.loop(), platform.serial(), platform.socket(),
                                            platform.op(), platform.make_timer(), cancel_flag);
    platform.serial().add_device(kCom);
    platform.serial().open(kCom);
    platform.socket().add_peer(kHost, kPort, quillon::sim::FakeSocket::PeerKind::accepts);
    platform.socket().connect_to(kHost, kPort);
    for (int i = 0; i < 100 && !platform.socket().is_connected(); ++i) {
        platform.loop().pump();
        platform.loop().sleep_ms(1);
    }
    require(platform.socket().is_connected(), "the fake peer accepts");

    const auto& state = exchange.state();
    exchange.set_prompt_char(state.PromptChar2);
    Input input(std::span(data, size));
    while (!input.empty()) {
        const std::uint8_t control = input.byte();
        std::size_t length = input.byte();
        length = length << 8 | input.byte();
        if ((control & 4) != 0) {
            const auto command_prompt = static_cast<char>(input.byte());
            const auto loader_prompt = static_cast<char>(input.byte());
            exchange.set_prompt_chars(command_prompt, loader_prompt);
            exchange.set_prompt_char(loader_prompt);
            exchange.set_prompt_min_pos(input.byte() * 4);
        }
        // A reply already awaited goes on collecting across arrivals.
        if ((control & 2) == 0) {
            exchange.stop_collecting();
        } else if (!state.awaiting_reply) {
            exchange.expect_reply();
        }
        const std::string_view arrival = input.block(length);
        if ((control & 1) != 0) {
            platform.socket().inject(arrival);
        } else {
            platform.serial().inject(arrival);
        }
        if ((control & 8) != 0) {
            platform.loop().sleep_ms(control >> 4);
        }
        platform.loop().pump();
        require(state.reply_buffer[quillon::link::ExchangeState::kReplyBufferSize - 1] == 0,
                "reply_buffer[999] stays 0");
        require(state.reply_len >= 0 && static_cast<std::size_t>(state.reply_len) <
                                            quillon::link::ExchangeState::kReplyBufferSize,
                "reply_len inside the buffer");
        require(exchange.reply_text().size() < quillon::link::ExchangeState::kReplyBufferSize,
                "the reply text ends inside the buffer");
    }
    return 0;
}
