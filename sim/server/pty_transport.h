#pragma once

#include <QSocketNotifier>
#include <memory>
#include <string>
#include <string_view>

#include "sim/server/transport.h"

namespace quillon::sim::server {

// The unit at the far end of a pseudo-terminal: the tool opens the slave device as its
// serial port, and the server reads and writes the master side.
class PtyTransport : public Transport {
  public:
    PtyTransport() = default;
    ~PtyTransport() override;
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // Answers the slave device's path.
    std::string start() override;
    void send_to_tool(std::string_view bytes) override;
    // Closes the master: the device goes away, as a USB adapter pulled from its socket.
    void drop_link() override;

  private:
    void read_from_tool();
    void write_unsent();
    void close_master();

    int master_ = -1;
    int slave_keeper_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::string unsent_;
};

}  // namespace quillon::sim::server
