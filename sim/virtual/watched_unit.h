#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "sim/unit_model.h"
#include "sim/virtual/sim_event_loop.h"
#include "sim/virtual/unit_watcher.h"

namespace quillon::sim {

// A unit model whose doings are told to a watcher: what it took in (command text apart from
// file data), what it announced and stored, and when it dropped the link. The carrier is the
// wire it sends on, in virtual time.
class WatchedUnit : private UnitHost {
  public:
    WatchedUnit(const UnitOptions& options, UnitHost& carrier, SimEventLoop& loop,
                UnitWatcher& watcher);
    WatchedUnit(const WatchedUnit&) = delete;
    WatchedUnit& operator=(const WatchedUnit&) = delete;

    // Bytes from the tool reach the unit.
    void receive(std::span<const std::uint8_t> bytes);
    // A new link has opened (the unit listens again after it dropped one).
    void link_opened();

    const UnitModel& model() const { return model_; }
    // Bytes still to come of the file the unit receives.
    std::int64_t file_data_left() const { return model_.in_data_phase() ? data_left_ : 0; }

  private:
    // UnitHost, for the model: everything goes on to the carrier.
    void send_to_tool(std::string_view bytes) override { carrier_.send_to_tool(bytes); }
    void set_cts(bool raised) override { carrier_.set_cts(raised); }
    void drop_link() override;
    void after_ms(int ms, std::function<void()> action) override {
        carrier_.after_ms(ms, std::move(action));
    }

    // Both take a leading part of `bytes` and leave the rest there.
    void take_command_text(std::span<const std::uint8_t>& bytes);
    void take_file_data(std::span<const std::uint8_t>& bytes);
    // Answers how many of `piece` the unit took: fewer when it dropped the link meanwhile.
    std::size_t feed(std::span<const std::uint8_t> piece);
    void tell_received(std::span<const std::uint8_t> bytes, bool file_data);
    void tell_stored_since(std::size_t stored_before);

    UnitHost& carrier_;
    SimEventLoop& loop_;
    UnitWatcher& watcher_;
    UnitModel model_;
    std::int64_t data_left_ = 0;  // of the file being received
    bool drop_untold_ = false;    // told once the bytes before the drop are
};

}  // namespace quillon::sim
