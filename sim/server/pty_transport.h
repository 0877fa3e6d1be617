#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>

#include "sim/server/line_queue.h"
#include "sim/server/transport.h"

namespace quillon::sim::server {

// The unit at the far end of a pseudo-terminal: the tool opens the slave device as its
// serial port, and the server reads and writes the master side.
class PtyTransport : public Transport {
  public:
    // With a line rate (baud, 10 bits a byte), bytes cross no faster than a serial line at that
    // rate carries them, both ways; 0 lets them cross as fast as the system moves them.
    explicit PtyTransport(int line_rate = 0);
    ~PtyTransport() override;
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // Answers the slave device's path.
    std::string start() override;
    void send_to_tool(std::string_view bytes) override;
    // Closes the master: the device goes away, as a USB adapter pulled from its socket.
    void drop_link() override;

  private:
    // The two directions of a line with a rate, and what they need to pace the bytes.
    struct PacedLine {
        explicit PacedLine(int baud);
        LineQueue to_unit;
        LineQueue to_tool;
        QElapsedTimer clock;
        QTimer tick;
        // The tool's side of the terminal is held stopped while more than this is on its way
        // to the unit, so that what the tool writes next waits in its own output queue. It
        // opens again a little before the line runs dry, as a UART takes its next bytes
        // before the last have left: the line does not fall idle while the tool answers.
        std::size_t low_water = 0;
        bool tool_output_stopped = false;
    };

    void read_from_tool();
    void write_unsent();
    void close_master();
    void pace();
    void stop_tool_output(bool stop);

    int master_ = -1;
    int slave_keeper_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::string unsent_;
    std::unique_ptr<PacedLine> paced_;
};

}  // namespace quillon::sim::server
