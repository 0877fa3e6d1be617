#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_handlers.h"
#include "platform/handed_output.h"
#include "platform/serial_port.h"
#include "sim/unit_model.h"
#include "sim/virtual/sim_event_loop.h"

namespace quillon::sim {

// A serial port in virtual time. Devices are declared by name; a device may have a unit model
// on the other end of its line. The output buffer drains at the line rate while CTS is raised.
// Waiting for the output to move on lets virtual time pass.
class FakeSerialPort : public platform::SerialPort {
  public:
    struct Write {
        std::int64_t time;
        std::string bytes;
    };

    explicit FakeSerialPort(SimEventLoop& loop);
    ~FakeSerialPort() override;

    // Declares a device; with `unit`, a unit model answers on its line.
    void add_device(const std::string& name, const UnitOptions* unit = nullptr,
                    platform::PortPresence presence = platform::PortPresence::available);
    UnitModel* unit(const std::string& device);
    int open_count(const std::string& device) const;

    // Bytes that arrive from the line now, as one block.
    void inject(std::string_view bytes);
    // The device goes away (an adapter pulled out): a port open on it closes at once.
    void unplug(const std::string& device);
    void set_cts(bool raised);
    void set_dcd(bool raised) { dcd_ = raised; }
    // The output buffer stops draining (a line that never takes the bytes).
    void stall_output(bool stalled);
    // Models the system's output queue between the port and the line, as a UART's driver
    // keeps one (about 4 KB): the port hands it what fits at once, and those bytes no longer
    // take room in the port's own buffer, though they have not left. 0 (the default): every
    // pending byte stays in the port's buffer.
    void set_system_output_queue(std::size_t bytes);
    // Models an adapter beyond the system's output queue whose bytes the system does not count,
    // as a pseudo-terminal counts none of what it holds: it takes up to `bytes` at once and
    // more only when all it holds has left. What it holds still reaches the unit after the port
    // closes (in this model at the close). 0 (the default): no such adapter.
    void set_uncounted_output_queue(std::size_t bytes);

    const std::vector<Write>& writes() const { return writes_; }
    // Everything that left the output buffer for the line, in order.
    const std::string& transmitted() const { return transmitted_; }
    int flush_in_count() const { return flush_in_count_; }

    // platform::SerialPort
    platform::PortPresence probe(const std::string& device) override;
    platform::OpenResult open(const std::string& device) override;
    void close_now() override;
    bool is_open() const override { return open_; }
    std::string device() const override { return device_; }
    void set_line_settings(const platform::LineSettings& settings) override {
        settings_ = settings;
    }
    platform::LineSettings line_settings() const override { return settings_; }
    bool write(std::span<const std::uint8_t> bytes) override;
    using platform::SerialPort::write;
    std::size_t out_free() const override { return kOutputBufferSize - own_output(); }
    std::size_t out_used() const override { return output_.size() - uncounted_; }
    std::size_t out_used_by_system() const override { return in_system_queue_; }
    std::int64_t line_busy_ms() override { return handed_.busy_ms(loop_.now_ms()); }
    bool wait_for_output(int max_ms) override;
    void flush_in() override;
    void flush_out() override;
    void process_communications() override { deliver(); }
    bool cts() const override { return cts_; }
    bool dcd() const override { return dcd_; }
    HandlerId add_data_handler(DataHandler handler) override;
    void remove_data_handler(HandlerId id) override;
    void hold_input(bool held) override;
    bool input_held() const override { return input_held_; }
    std::size_t read_input(std::span<std::uint8_t> into) override;

  protected:
    // The system took `bytes` out of the port's own buffer now.
    void note_handed_to_system(std::size_t bytes) {
        handed_.handed_on(settings_, loop_.now_ms(), bytes);
    }

  private:
    class Line;
    struct Device {
        platform::PortPresence presence;
        std::unique_ptr<Line> line;
        std::unique_ptr<UnitModel> unit;
        int opens = 0;
    };

    void arrive(std::string_view bytes);
    void hand_to_system_queue();
    std::size_t own_output() const { return output_.size() - uncounted_ - in_system_queue_; }
    // The first `count` bytes of the output go onto the line.
    void to_line(std::size_t count);
    void schedule_delivery();
    void deliver();
    void schedule_drain();
    void drain_tick();

    SimEventLoop& loop_;
    std::map<std::string, Device> devices_;
    platform::LineSettings settings_;
    std::string device_;
    bool open_ = false;
    bool cts_ = true;
    bool dcd_ = true;
    bool stalled_ = false;
    bool input_held_ = false;
    std::deque<std::uint8_t> input_;
    // Every byte not yet on the line, in order: the first uncounted_ of them in the adapter,
    // the next in_system_queue_ in the system's output queue, the rest in the port's own
    // buffer.
    std::deque<std::uint8_t> output_;
    std::size_t uncounted_queue_size_ = 0;
    std::size_t uncounted_ = 0;
    std::size_t system_queue_size_ = 0;
    std::size_t in_system_queue_ = 0;
    double drain_credit_ = 0;
    SimEventLoop::TaskId delivery_ = 0;
    SimEventLoop::TaskId drain_ = 0;
    std::int64_t line_free_at_ = 0;  // when the line from the unit is free again
    platform::DataHandlers handlers_;
    platform::HandedOutput handed_;
    std::vector<Write> writes_;
    std::string transmitted_;
    int flush_in_count_ = 0;
};

}  // namespace quillon::sim
