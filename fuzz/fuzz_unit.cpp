// The simulated unit's command line and upload header parser (what quillon-unit-sim and every
// virtual-time test rely on), fed arbitrary bytes in arbitrary pieces.
//
// Input: byte 0 sets the knobs (bit 0 starts in loader mode, bit 1 no echo, bit 2 answers
// late, bit 3 never enters loader mode, bit 4 holds CTS low after data, bit 5 long VER reply,
// bit 6 mute after a header); then the bytes, cut at each 0xFE into the pieces the unit
// receives one after the other. Whatever arrives, every file it stores has exactly the size
// it was announced with and the checksum of its own bytes, and every byte is taken in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "sim/unit_model.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// The unit's wire, with its delayed actions run in order once each piece has arrived.
class Host : public quillon::sim::UnitHost {
  public:
    void send_to_tool(std::string_view) override {}
    void set_cts(bool) override {}
    void drop_link() override {}
    void after_ms(int, std::function<void()> action) override {
        pending_.push_back(std::move(action));
    }

    void run_pending() {
        // An action may schedule another; a unit that keeps doing so would never rest.
        for (int run = 0; run < 1000 && !pending_.empty(); ++run) {
            auto action = std::move(pending_.front());
            pending_.pop_front();
            action();
        }
    }

  private:
    std::deque<std::function<void()>> pending_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t knobs = data[0];
    quillon::sim::UnitOptions options;
    options.start_in_loader = (knobs & 0x01) != 0;
    options.echo = (knobs & 0x02) == 0;
    options.reply_latency_ms = (knobs & 0x04) != 0 ? 30 : 0;
    options.never_loader = (knobs & 0x08) != 0;
    options.cts_low_ms = (knobs & 0x10) != 0 ? 5 : 0;
    options.long_reply_bytes = (knobs & 0x20) != 0 ? 1500 : 0;
    options.mute_after_header = (knobs & 0x40) != 0;

    Host host;
    quillon::sim::UnitModel unit(options, host);
    unit.link_opened();
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && rest[end] != 0xFE) {
            ++end;
        }
        unit.receive(rest.subspan(start, end - start));
        host.run_pending();
        start = end + 1;
    }

    for (const quillon::sim::StoredFile& file : unit.stored()) {
        require(static_cast<std::int64_t>(file.data.size()) == file.announced_size);
        require(file.checksum == quillon::sim::UnitModel::checksum16(file.data));
    }
    const auto separators = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), 0xFE));
    require(unit.received().size() == rest.size() - separators);
    return 0;
}
