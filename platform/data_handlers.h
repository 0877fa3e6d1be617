#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "platform/serial_port.h"

namespace quillon::platform {

// The handlers attached to a serial port, shared by every port so that none can drift: each
// arrival goes to every handler, and a handler detached meanwhile (by itself or by another
// one) gets nothing more.
class DataHandlers {
  public:
    SerialPort::HandlerId add(SerialPort::DataHandler handler) {
        const SerialPort::HandlerId id = next_++;
        handlers_.emplace(id, std::move(handler));
        return id;
    }
    void remove(SerialPort::HandlerId id) { handlers_.erase(id); }
    void deliver(std::span<const std::uint8_t> bytes) {
        const auto handlers = handlers_;
        for (const auto& [id, handler] : handlers) {
            if (handlers_.contains(id)) {
                handler(bytes);
            }
        }
    }

  private:
    std::map<SerialPort::HandlerId, SerialPort::DataHandler> handlers_;
    SerialPort::HandlerId next_ = 1;
};

}  // namespace quillon::platform
