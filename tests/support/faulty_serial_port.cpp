#include "tests/support/faulty_serial_port.h"

namespace quillon::sim {

namespace {

bool leaves_device_unusable(Failure failure) {
    return failure == Failure::io_error || failure == Failure::device_gone;
}

}  // namespace

std::optional<Failure> FaultySerialPort::meet(PlatformCall call) const {
    const std::optional<Failure> failure = fault_.meet(call);
    if (failure && leaves_device_unusable(*failure) && call != PlatformCall::open_port) {
        unplug_();
    }
    return failure;
}

platform::PortPresence FaultySerialPort::probe(const std::string& device) {
    const std::optional<Failure> failure = meet(PlatformCall::open_port);
    if (!failure) {
        return port_.probe(device);
    }
    return *failure == Failure::again ? platform::PortPresence::in_use
                                      : platform::PortPresence::absent;
}

platform::OpenResult FaultySerialPort::open(const std::string& device) {
    const std::optional<Failure> failure = meet(PlatformCall::open_port);
    if (!failure) {
        return port_.open(device);
    }
    // An open that fails leaves the port closed, as the open of a port that is open closes it
    // first.
    port_.close_now();
    switch (*failure) {
        case Failure::again:
            return {false, true, "Device or resource busy"};
        case Failure::io_error:
            return {false, false, "Input/output error"};
        case Failure::device_gone:
            return {false, false, "No such file or directory"};
        case Failure::error:
        case Failure::short_write:
            break;
    }
    return {false, false, "Permission denied"};
}

bool FaultySerialPort::write(std::span<const std::uint8_t> bytes) {
    // The port's buffer takes a text whole or not at all: a short write is a refusal.
    if (meet(PlatformCall::write_port)) {
        return false;
    }
    return port_.write(bytes);
}

std::size_t FaultySerialPort::out_free() const {
    if (meet(PlatformCall::output_queue)) {
        return 0;  // the query failed: no room is known of
    }
    return port_.out_free();
}

std::size_t FaultySerialPort::out_used() const {
    if (meet(PlatformCall::output_queue)) {
        // The system's share could not be asked: only the port's own buffer is counted.
        return port_.out_used() - port_.out_used_by_system();
    }
    return port_.out_used();
}

std::size_t FaultySerialPort::out_used_by_system() const {
    if (meet(PlatformCall::output_queue)) {
        return 0;
    }
    return port_.out_used_by_system();
}

void FaultySerialPort::process_communications() {
    // What arrived stays there for the next pass when the read found nothing now.
    if (meet(PlatformCall::read_port)) {
        return;
    }
    port_.process_communications();
}

bool FaultySerialPort::cts() const {
    if (meet(PlatformCall::modem_lines)) {
        return false;
    }
    return port_.cts();
}

bool FaultySerialPort::dcd() const {
    if (meet(PlatformCall::modem_lines)) {
        return false;
    }
    return port_.dcd();
}

std::size_t FaultySerialPort::read_input(std::span<std::uint8_t> into) {
    // A read that found nothing is tried again within the wait; one that failed has pulled
    // the device out, and the wait sees a closed port.
    meet(PlatformCall::read_port);
    return port_.read_input(into);
}

}  // namespace quillon::sim
