#include "cli/production/serial_probe.h"

#include "link/serial_close.h"

namespace quillon::cli::production {

SerialProbe::SerialProbe(platform::SerialPort& port, const platform::EventLoop& loop,
                         std::string device, PromptChars prompts)
    : port_(port), loop_(loop), device_(std::move(device)), prompts_(prompts) {
    handler_ = port_.add_data_handler([this](std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) {
            if (byte == static_cast<std::uint8_t>(prompts_.first) ||
                byte == static_cast<std::uint8_t>(prompts_.second)) {
                last_prompt_ms_ = loop_.now_ms();
            }
        }
    });
}

SerialProbe::~SerialProbe() {
    port_.remove_data_handler(handler_);
    close();
}

void SerialProbe::open() {
    close();
    // A run of another program may hold the unit under another name of the device.
    if (!lock_.take(device_)) {
        failed_ = true;
        busy_ = true;
        why_ = kDeviceInUse;
        return;
    }
    const platform::OpenResult opened = port_.open(device_);
    failed_ = !opened.ok;
    busy_ = opened.in_use;
    // The system's words for a device held elsewhere name a lock file, not the program.
    why_ = opened.in_use ? kDeviceInUse : opened.error;
    opened_ = opened.ok;
    if (opened_) {
        // What the unit said before this look is no answer to it.
        port_.flush_in();
    }
}

void SerialProbe::close() {
    if (port_.is_open()) {
        link::close_serial(port_, loop_);
    }
    lock_.release();
    opened_ = false;
    failed_ = false;
    busy_ = false;
    why_.clear();
    last_prompt_ms_ = -1;
}

UnitProbe::State SerialProbe::state() const {
    if (failed_) {
        return State::failed;
    }
    if (!opened_) {
        return State::closed;
    }
    // The port closes itself when its device goes away.
    return port_.is_open() ? State::open : State::failed;
}

std::string SerialProbe::why() const {
    return opened_ && !port_.is_open() ? "the device went away" : why_;
}

void SerialProbe::send_carriage_return() {
    if (state() == State::open) {
        port_.write(std::string_view("\r"));
    }
}

}  // namespace quillon::cli::production
