#pragma once

namespace quillon::script {

// What _ST needs of the links: closing the one in use and opening it again the way it was
// last reached (the serial port on the last COM port where the unit answered, or the
// Ethernet connection window).
class LinkRestart {
  public:
    virtual ~LinkRestart() = default;
    virtual void close_link() = 0;
    virtual void reopen_link() = 0;
};

}  // namespace quillon::script
