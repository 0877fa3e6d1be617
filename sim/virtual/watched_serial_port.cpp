#include "sim/virtual/watched_serial_port.h"

#include <algorithm>
#include <cmath>

namespace quillon::sim {

namespace {

// While the unit takes a file's data, the drained bytes reach it at most this far apart.
constexpr int kDataBatchMs = 50;

}  // namespace

WatchedSerialPort::WatchedSerialPort(SimEventLoop& loop, FakeSerialPort& port, std::string device,
                                     const UnitOptions& unit, UnitWatcher& watcher)
    : ForwardingSerialPort(port),
      loop_(loop),
      port_(port),
      device_(std::move(device)),
      watcher_(watcher),
      line_(*this),
      unit_(unit, line_, loop, watcher) {
    // The device has no unit of the fake port's own: this one's bytes pass through here.
    port_.add_device(device_);
}

WatchedSerialPort::~WatchedSerialPort() {
    loop_.cancel(pass_);
}

platform::OpenResult WatchedSerialPort::open(const std::string& device) {
    const platform::OpenResult opened = port_.open(device);
    if (opened.ok && device == device_) {
        port_.set_cts(cts_);
    }
    return opened;
}

bool WatchedSerialPort::write(std::span<const std::uint8_t> bytes) {
    const bool written = port_.write(bytes);
    if (written) {
        schedule_pass(1);
    }
    return written;
}

int WatchedSerialPort::next_pass_ms() const {
    const UnitModel& unit = unit_.model();
    const UnitOptions& knobs = unit.options();
    // A unit that could act in the middle of the data gets every byte when it crosses.
    if (!unit.in_data_phase() || knobs.drop_after_bytes >= 0 || knobs.cts_low_ms > 0) {
        return 1;
    }
    // Otherwise in batches that never reach past the millisecond in which the file's last
    // byte crosses: with less than a byte of credit left over, the port needs more than
    // (n - 1) / rate milliseconds for n bytes.
    const auto bytes =
        std::min<std::int64_t>(static_cast<std::int64_t>(port_.out_used()), unit_.file_data_left());
    const double rate = platform::bytes_per_ms(port_.line_settings());
    const auto before_last =
        static_cast<int>(std::min<double>(static_cast<double>(bytes - 1) / rate, kDataBatchMs));
    return std::max(before_last, 1);
}

void WatchedSerialPort::schedule_pass(int after_ms) {
    if (pass_ != 0) {
        return;
    }
    pass_ = loop_.at_world(loop_.now_ms() + after_ms, [this] {
        // The port's drain for this millisecond may have been scheduled after this task: the
        // pass goes behind it, so that it sees what that drain puts on the line.
        pass_ = loop_.at_world(loop_.now_ms(), [this] {
            pass_ = 0;
            pass_drained_bytes();
        });
    });
}

void WatchedSerialPort::pass_drained_bytes() {
    const std::string& transmitted = port_.transmitted();
    if (transmitted.size() > passed_) {
        const auto* start = reinterpret_cast<const std::uint8_t*>(transmitted.data()) + passed_;
        const std::size_t count = transmitted.size() - passed_;
        passed_ = transmitted.size();
        if (connected()) {
            unit_.receive(std::span(start, count));
        }
    }
    if (port_.out_used() > 0) {
        schedule_pass(next_pass_ms());
    }
}

void WatchedSerialPort::Line::send_to_tool(std::string_view bytes) {
    if (!port_.connected() || bytes.empty()) {
        return;
    }
    // The unit's bytes take their time on the line, one answer after the other.
    SimEventLoop& loop = port_.loop_;
    const auto duration = static_cast<std::int64_t>(std::ceil(
        static_cast<double>(bytes.size()) / platform::bytes_per_ms(port_.port_.line_settings())));
    const std::int64_t arrival = std::max(loop.now_ms(), port_.line_free_at_) + duration;
    port_.line_free_at_ = arrival;
    port_.on_the_line_ += bytes.size();
    loop.at_world(arrival, [&port = port_, text = std::string(bytes)] {
        port.on_the_line_ -= text.size();
        if (port.connected()) {
            port.watcher_.tool_received(
                port.loop_.now_ms(),
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            port.port_.inject(text);
        }
    });
}

void WatchedSerialPort::Line::set_cts(bool raised) {
    port_.cts_ = raised;
    if (port_.connected()) {
        port_.port_.set_cts(raised);
    }
}

void WatchedSerialPort::Line::drop_link() {
    // The device goes away, as a USB adapter pulled out would.
    port_.port_.add_device(port_.device_, nullptr, platform::PortPresence::absent);
    if (port_.connected()) {
        port_.port_.close_now();
    }
}

void WatchedSerialPort::Line::after_ms(int ms, std::function<void()> action) {
    port_.loop_.at_world(port_.loop_.now_ms() + ms, std::move(action));
}

}  // namespace quillon::sim
