#pragma once

namespace quillon::script {

// The Ethernet keep-alive (CCHECKTimer1 and keep_alive_enabled). A script started from the
// button must not have "\r\n" slipped between its commands and their replies, so the reader
// suspends the keep-alive for the whole run.
class KeepAliveControl {
  public:
    virtual ~KeepAliveControl() = default;
    virtual void set_keep_alive(bool enabled) = 0;
};

}  // namespace quillon::script
