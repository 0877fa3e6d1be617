#pragma once

#include <cstdint>

namespace quillon::link {

// What the command exchange needs of the Ethernet connection: connecting when no link is
// up, and the one reconnection after a first command time-out.
class EthernetControl {
  public:
    virtual ~EthernetControl() = default;

    // Connects with the connection window's address; returns when the link is up or failed.
    virtual void connect_to_entered_address() = 0;
    virtual void set_reconnecting(bool value) = 0;
    // Closes, reconnects, checks the unit's prompt and sends a CR: 1 when that worked, else 0.
    virtual int reconnect(bool clear_flag_after_success) = 0;
    // Whether the one automatic reconnection that each Connect from the menu allows is left.
    virtual bool may_reconnect() const = 0;
    // How many connections have come up so far. A change during an upload tells that the
    // link was made again, and the unit, which starts afresh on a new link, lost the file.
    virtual std::uint64_t connections_made() const = 0;
};

}  // namespace quillon::link
