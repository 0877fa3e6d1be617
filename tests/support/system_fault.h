#pragma once

#include <optional>

namespace quillon::sim {

// The PC's own calls that a run makes through the platform.
enum class PlatformCall {
    open_port,     // the probe's trial open and the open itself
    write_port,    // bytes into the port's output buffer
    read_port,     // delivery of what arrived, and the string waits
    output_queue,  // how much of the output has not left yet, how much room there is
    modem_lines,   // CTS and DCD
    connect,       // a TCP connection to the unit
    send,          // bytes handed to the connection
    read_socket,   // bytes taken from the connection
};

// How a call fails, in the system's terms.
enum class Failure {
    error,        // refused outright (a permission, an invalid argument)
    short_write,  // fewer bytes than offered, or none where the call cannot split them
    again,        // EAGAIN: nothing now, the next try may do
    io_error,     // EIO: the device or the connection reports a fault
    device_gone,  // the adapter was pulled out, the peer went away
};

// One failure of one call, armed at a moment of the run and spent at the first call after it.
class SystemFault {
  public:
    SystemFault(PlatformCall call, Failure failure) : call_(call), failure_(failure) {}

    void arm() { armed_ = true; }
    // The failure that `call` meets now, if any: the fault is spent then.
    std::optional<Failure> meet(PlatformCall call) {
        if (!armed_ || fired_ || call != call_) {
            return std::nullopt;
        }
        fired_ = true;
        return failure_;
    }
    bool fired() const { return fired_; }

  private:
    PlatformCall call_;
    Failure failure_;
    bool armed_ = false;
    bool fired_ = false;
};

}  // namespace quillon::sim
