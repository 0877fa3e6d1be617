#include "sim/virtual/watched_unit.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace quillon::sim {

namespace {

// The size field of an upload header that the unit accepted, so that has its five fields:
// WORD ADDRESS SIZE CHECKSUM VERSION.
std::int64_t announced_size(const std::string& header) {
    const std::size_t first = header.find(' ');
    const std::size_t second = header.find(' ', first + 1);
    const std::size_t third = header.find(' ', second + 1);
    std::int64_t size = 0;
    if (third != std::string::npos) {
        std::from_chars(header.data() + second + 1, header.data() + third, size);
    }
    return size;
}

}  // namespace

WatchedUnit::WatchedUnit(const UnitOptions& options, UnitHost& carrier, SimEventLoop& loop,
                         UnitWatcher& watcher)
    : carrier_(carrier), loop_(loop), watcher_(watcher), model_(options, *this) {}

void WatchedUnit::link_opened() {
    model_.link_opened();
    if (!model_.in_data_phase()) {
        data_left_ = 0;
    }
}

void WatchedUnit::drop_link() {
    drop_untold_ = true;
    carrier_.drop_link();
}

void WatchedUnit::receive(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (model_.in_data_phase()) {
            take_file_data(bytes);
        } else {
            take_command_text(bytes);
        }
    }
    if (drop_untold_) {
        drop_untold_ = false;
        watcher_.link_dropped(loop_.now_ms());
    }
}

void WatchedUnit::take_command_text(std::span<const std::uint8_t>& bytes) {
    // One byte at a time: a header's line end may be followed by file data in the same piece.
    std::size_t used = 0;
    while (used < bytes.size()) {
        const std::size_t stored_before = model_.stored().size();
        if (feed(bytes.subspan(used, 1)) == 0) {
            break;  // the unit dropped the link: it takes nothing more
        }
        ++used;
        const bool announced = model_.in_data_phase() || model_.stored().size() > stored_before;
        if (announced) {
            tell_received(bytes.first(used), false);
            bytes = bytes.subspan(used);
            const std::string& header = model_.lines().back();
            data_left_ = announced_size(header);
            watcher_.file_announced(loop_.now_ms(), header);
            tell_stored_since(stored_before);  // a file of no bytes is complete at once
            return;
        }
    }
    tell_received(bytes.first(used), false);
    bytes = {};
}

void WatchedUnit::take_file_data(std::span<const std::uint8_t>& bytes) {
    // Without a size read from the header, the unit alone knows where the data ends.
    const std::size_t offered = data_left_ > 0
                                    ? static_cast<std::size_t>(std::min<std::int64_t>(
                                          data_left_, static_cast<std::int64_t>(bytes.size())))
                                    : bytes.size();
    const std::size_t stored_before = model_.stored().size();
    const std::size_t taken = feed(bytes.first(offered));
    tell_received(bytes.first(taken), true);
    data_left_ = std::max<std::int64_t>(data_left_ - static_cast<std::int64_t>(taken), 0);
    tell_stored_since(stored_before);
    // What the unit did not take when it dropped the link is lost.
    bytes = taken < offered ? std::span<const std::uint8_t>{} : bytes.subspan(offered);
}

std::size_t WatchedUnit::feed(std::span<const std::uint8_t> piece) {
    const std::size_t before = model_.received().size();
    model_.receive(piece);
    return model_.received().size() - before;
}

void WatchedUnit::tell_received(std::span<const std::uint8_t> bytes, bool file_data) {
    if (!bytes.empty()) {
        watcher_.unit_received(loop_.now_ms(), bytes, file_data);
    }
}

void WatchedUnit::tell_stored_since(std::size_t stored_before) {
    if (model_.stored().size() > stored_before) {
        watcher_.file_stored(loop_.now_ms(), model_.stored().back());
    }
}

}  // namespace quillon::sim
