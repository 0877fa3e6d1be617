#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

namespace quillon::link {

// Reads one environment variable; nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> system_environment(std::string_view name);

// Turns the operator's COM numbers into device names. Windows has COM names of its own;
// elsewhere COM n is the device named by QUILLON_COM<n>, else /dev/ttyS<n-1>, so that
// "COM1" means the first serial port on every bench PC.
class ComPortNames {
  public:
    enum class Naming { windows, posix };

#ifdef _WIN32
    static constexpr Naming kHostNaming = Naming::windows;
#else
    static constexpr Naming kHostNaming = Naming::posix;
#endif

    explicit ComPortNames(EnvLookup environment = system_environment, Naming naming = kHostNaming);

    // Nothing for numbers below 1: there is no COM0.
    std::optional<std::string> device(int com_number) const;

  private:
    EnvLookup environment_;
    Naming naming_;
};

// Whether COM port n exists: it can be opened now, or the system refuses because someone
// holds it (another program, or this program's own port). Never true for 0.
bool com_port_exists(platform::SerialPort& port, const ComPortNames& names, int com_number);

}  // namespace quillon::link
