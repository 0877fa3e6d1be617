/*
 * Carries bytes both ways between a simulated serial port and the unit models of its declared
 * devices, in the event loop's virtual time. Written bytes wait in one queue, output_, with
 * counters marking how far they have got, and a drain tick each millisecond moves what the line
 * rate allows to the unit. The unit's replies come back through its Line after their time on the
 * wire, gather in input_ and reach the handlers from a posted delivery. The ids drain_ and
 * delivery_ are zero while nothing is scheduled, which keeps each to one pending task.
 */
#include "sim/virtual/fake_serial_port.h"

#include <algorithm>
#include <cmath>

namespace quillon::sim {

// The wire between the port and one device's unit.
class FakeSerialPort::Line : public UnitHost {
  public:
    Line(FakeSerialPort& port, std::string device) : port_(port), device_(std::move(device)) {}

    // Kept here even while the port is closed or open on another device, so that open() can take
    // over the current level.
    bool cts = true;

    void send_to_tool(std::string_view bytes) override {
        if (!connected()) {
            return;
        }
        // The unit's bytes take their time on the line, one answer after the other.
        auto& loop = port_.loop_;
        // Rounded up to whole milliseconds: at 11.52 bytes a millisecond, 100 bytes need 8.68 and
        // so take 9.
        const auto duration = static_cast<std::int64_t>(std::ceil(
            static_cast<double>(bytes.size()) / platform::bytes_per_ms(port_.line_settings())));
        // An answer starts when the one before it has left the line: at time 100 with the line
        // busy until 105, a 9 ms answer arrives at 114.
        const std::int64_t arrival = std::max(loop.now_ms(), port_.line_free_at_) + duration;
        port_.line_free_at_ = arrival;
        // The text is copied because the view may no longer be valid at arrival, and the
        // connection is checked again because the port may have closed meanwhile.
        loop.at_world(arrival, [this, text = std::string(bytes)] {
            if (connected()) {
                port_.arrive(text);
            }
        });
    }
    void set_cts(bool raised) override {
        cts = raised;
        if (connected()) {
            port_.set_cts(raised);
        }
    }
    void drop_link() override { port_.unplug(device_); }
    void after_ms(int ms, std::function<void()> action) override {
        port_.loop_.at_world(port_.loop_.now_ms() + ms, std::move(action));
    }

  private:
    bool connected() const { return port_.open_ && port_.device_ == device_; }

    FakeSerialPort& port_;
    std::string device_;
};

FakeSerialPort::FakeSerialPort(SimEventLoop& loop) : loop_(loop) {}

FakeSerialPort::~FakeSerialPort() {
    loop_.cancel(delivery_);
    loop_.cancel(drain_);
}

void FakeSerialPort::add_device(const std::string& name, const UnitOptions* unit,
                                platform::PortPresence presence) {
    Device& device = devices_[name];
    device.presence = presence;
    device.line = std::make_unique<Line>(*this, name);
    if (unit != nullptr) {
        // The unit keeps a reference to the line as its host, so the line has to exist first.
        device.unit = std::make_unique<UnitModel>(*unit, *device.line);
    }
}

UnitModel* FakeSerialPort::unit(const std::string& device) {
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : found->second.unit.get();
}

int FakeSerialPort::open_count(const std::string& device) const {
    const auto found = devices_.find(device);
    return found == devices_.end() ? 0 : found->second.opens;
}

platform::PortPresence FakeSerialPort::probe(const std::string& device) {
    const auto found = devices_.find(device);
    if (found == devices_.end()) {
        return platform::PortPresence::absent;
    }
    if (open_ && device_ == device) {
        return platform::PortPresence::in_use;
    }
    return found->second.presence;
}

platform::OpenResult FakeSerialPort::open(const std::string& device) {
    // The earlier port is closed even when the new device then turns out to be absent or busy.
    if (open_) {
        close_now();
    }
    const auto found = devices_.find(device);
    if (found == devices_.end() || found->second.presence == platform::PortPresence::absent) {
        return {false, false, "No such file or directory"};
    }
    if (found->second.presence == platform::PortPresence::in_use) {
        return {false, true, "Device or resource busy"};
    }
    open_ = true;
    device_ = device;
    handed_.forget();
    cts_ = found->second.line->cts;
    ++found->second.opens;
    return {true, false, {}};
}

// What the adapter beyond the system holds still reaches the unit.
void FakeSerialPort::close_now() {
    // Runs before output_ is cleared, since the adapter's bytes are still at its front. unplug()
    // marks the device absent beforehand, so nothing is passed on then.
    if (open_ && devices_.at(device_).presence != platform::PortPresence::absent) {
        to_line(uncounted_);
    }
    open_ = false;
    input_.clear();
    output_.clear();  // an adapter pulled out loses what it held
    uncounted_ = 0;
    in_system_queue_ = 0;
    loop_.cancel(delivery_);
    loop_.cancel(drain_);
    // A stale id would make schedule_delivery() and schedule_drain() believe a task is pending,
    // and the next open port would move no bytes.
    delivery_ = 0;
    drain_ = 0;
}

// Sleeps a millisecond whatever `max_ms`, so that the line's world goes on: the drain ticks
// carry the bytes away, one tick a millisecond.
bool FakeSerialPort::wait_for_output(int /*max_ms*/) {
    if (!open_ || devices_.at(device_).presence == platform::PortPresence::absent) {
        return false;
    }
    loop_.sleep_ms(1);
    return true;
}

// The adapter keeps what it holds: the system's flush does not reach it.
void FakeSerialPort::flush_out() {
    // With 10 bytes pending and 3 of them in the adapter, the 7 behind them go, whether in the
    // system's queue or still in the port's buffer.
    output_.erase(output_.begin() + static_cast<long>(uncounted_), output_.end());
    in_system_queue_ = 0;
}

void FakeSerialPort::set_system_output_queue(std::size_t bytes) {
    system_queue_size_ = bytes;
    hand_to_system_queue();
}

void FakeSerialPort::set_uncounted_output_queue(std::size_t bytes) {
    uncounted_queue_size_ = bytes;
    hand_to_system_queue();
}

// The system and the adapter take what fits whether the line moves or not.
void FakeSerialPort::hand_to_system_queue() {
    const std::size_t own_before = own_output();
    // The adapter refills only once empty. With room for 4 there and 3 in the system's queue, 10
    // new bytes split into 4, 3 and 3 left in the port's buffer; after 2 leave, the adapter holds
    // 2 and takes no more yet.
    if (uncounted_ == 0) {
        uncounted_ = std::min(output_.size(), uncounted_queue_size_);
    }
    in_system_queue_ = std::min(output_.size() - uncounted_, system_queue_size_);
    // Lowering the system queue's size can make the port's own share grow; the test keeps the
    // unsigned difference from wrapping.
    if (own_output() < own_before) {
        note_handed_to_system(own_before - own_output());
    }
}

void FakeSerialPort::inject(std::string_view bytes) {
    arrive(bytes);
}

void FakeSerialPort::unplug(const std::string& device) {
    devices_.at(device).presence = platform::PortPresence::absent;
    if (open_ && device_ == device) {
        close_now();
    }
}

void FakeSerialPort::set_cts(bool raised) {
    cts_ = raised;
    // Nothing else restarts a drain that stopped on low CTS. Lowering it needs no cancel, as a
    // tick already scheduled checks the level itself.
    if (cts_) {
        schedule_drain();
    }
}

void FakeSerialPort::stall_output(bool stalled) {
    stalled_ = stalled;
    if (!stalled_) {
        schedule_drain();
    }
}

bool FakeSerialPort::write(std::span<const std::uint8_t> bytes) {
    // All or nothing: a block that does not fit in the port's own buffer is refused whole and not
    // recorded in writes_.
    if (!open_ || bytes.size() > out_free()) {
        return false;
    }
    writes_.push_back({loop_.now_ms(), std::string(bytes.begin(), bytes.end())});
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    hand_to_system_queue();
    schedule_drain();
    return true;
}

void FakeSerialPort::flush_in() {
    ++flush_in_count_;
    input_.clear();
}

platform::SerialPort::HandlerId FakeSerialPort::add_data_handler(DataHandler handler) {
    return handlers_.add(std::move(handler));
}

void FakeSerialPort::remove_data_handler(HandlerId id) {
    handlers_.remove(id);
}

void FakeSerialPort::hold_input(bool held) {
    input_held_ = held;
    // Bytes that arrived during the hold stayed in input_ without a delivery to follow, so one is
    // scheduled here.
    if (!input_held_ && !input_.empty()) {
        schedule_delivery();
    }
}

std::size_t FakeSerialPort::read_input(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), input_.size());
    std::copy_n(input_.begin(), count, into.begin());
    input_.erase(input_.begin(), input_.begin() + static_cast<long>(count));
    return count;
}

void FakeSerialPort::arrive(std::string_view bytes) {
    if (!open_) {
        return;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    schedule_delivery();
}

void FakeSerialPort::schedule_delivery() {
    // One pending delivery covers whatever arrives before it runs, so those bytes reach the
    // handlers as one block.
    if (delivery_ != 0) {
        return;
    }
    delivery_ = loop_.post(loop_.now_ms(), [this] {
        delivery_ = 0;
        deliver();
    });
}

void FakeSerialPort::deliver() {
    // Input may have been held, read or flushed since the delivery was posted.
    if (input_held_ || input_.empty()) {
        return;
    }
    const std::vector<std::uint8_t> block(input_.begin(), input_.end());
    // Emptied before the handlers run, so that a handler that calls process_communications() does
    // not get the same block again.
    input_.clear();
    handlers_.deliver(block);
}

void FakeSerialPort::schedule_drain() {
    if (drain_ != 0 || output_.empty() || !cts_ || stalled_ || !open_) {
        return;
    }
    drain_ = loop_.at_world(loop_.now_ms() + 1, [this] {
        drain_ = 0;
        drain_tick();
    });
}

void FakeSerialPort::drain_tick() {
    if (!cts_ || stalled_ || !open_) {
        // Credit is not saved up across a stop, so the line does not resume with a burst.
        drain_credit_ = 0;
        return;
    }
    // Fractions carry over to the next tick: at 0.96 bytes a millisecond the first tick sends
    // nothing, the second reaches 1.92, sends one byte and keeps 0.92.
    drain_credit_ += platform::bytes_per_ms(settings_);
    const auto count = std::min(output_.size(), static_cast<std::size_t>(drain_credit_));
    drain_credit_ -= static_cast<double>(count);
    if (count > 0) {
        to_line(count);
        hand_to_system_queue();
    }
    // Unused credit of an idle line is dropped; otherwise the next write would leave faster than
    // the line rate.
    if (output_.empty()) {
        drain_credit_ = 0;
    }
    schedule_drain();
}

void FakeSerialPort::to_line(std::size_t count) {
    if (count == 0) {
        return;
    }
    std::size_t rest = count;
    // Takes from the parts in queue order. For 5 bytes with 2 in the adapter and 2 in the system's
    // queue, both counters fall to 0 and 1 byte remains to come from the port's own buffer.
    const auto take = [&rest](std::size_t& part) {
        const std::size_t taken = std::min(rest, part);
        part -= taken;
        rest -= taken;
    };
    take(uncounted_);
    take(in_system_queue_);
    if (rest > 0) {
        // Straight from the port's own buffer onto the line.
        note_handed_to_system(rest);
    }
    const std::string bytes(output_.begin(), output_.begin() + static_cast<long>(count));
    // Removed before the unit sees them, because receiving can make it drop the link, which closes
    // the port and clears output_.
    output_.erase(output_.begin(), output_.begin() + static_cast<long>(count));
    transmitted_ += bytes;
    if (UnitModel* model = unit(device_)) {
        model->receive(bytes);
    }
}

}  // namespace quillon::sim
