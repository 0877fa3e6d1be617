#pragma once

namespace quillon::link {

// Why the run was cancelled.
enum class CancelReason {
    none,
    stop_requested,           // the operator: Cancel, Ctrl-C, a front end's stop
    command_timeout,          // a command got no answer in time
    reconnection_failed,      // the Ethernet link could not be made again after a time-out
    serial_port_lost,         // the serial device went away
    ethernet_lost,            // the Ethernet link was lost or refused, its reconnection spent
    upload_failed,            // a file could not be read, or the output never emptied
    link_lost_during_upload,  // part of a file went out, the rest had no link
    no_prompt_after_upload,   // the unit did not show its prompt after a file
    load_link_rebuilt,        // the Ethernet link was made again during a load: the unit lost it
};

// The run's abort signal: whoever meets a reason to stop raises it, and reading the script
// ends after the current line. The first reason is kept, so that what followed from it (a
// wait cut short, an upload given up) does not hide the cause.
class CancelFlag {
  public:
    void raise(CancelReason reason) {
        if (!raised_) {
            reason_ = reason;
        }
        raised_ = true;
    }
    void clear() {
        raised_ = false;
        reason_ = CancelReason::none;
    }
    bool raised() const { return raised_; }
    explicit operator bool() const { return raised_; }
    CancelReason reason() const { return reason_; }

  private:
    bool raised_ = false;
    CancelReason reason_ = CancelReason::none;
};

}  // namespace quillon::link
