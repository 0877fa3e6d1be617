#pragma once

#include <string>

namespace quillon::cli {

// A hold on a serial device for as long as the object lives, taken on the device itself, not
// on the name it was given by: /dev/ttyUSB0 and a /dev/serial/by-id/ link to it are one
// device, and only one run at a time may load the unit behind it.
class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // Takes the device; false when another program holds it. A device that cannot be opened
    // here is not refused: opening the port says why.
    bool take(const std::string& device);
    void release();

  private:
    int fd_ = -1;
};

inline constexpr const char* kDeviceInUse = "the device is in use by another program";

// kDeviceInUse with the programs that hold the device open, where the system tells
// (" (minicom, process 1234)"). Looks through every process: said once, not polled.
std::string in_use_text(const std::string& device);

}  // namespace quillon::cli
