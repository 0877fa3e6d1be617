#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <string_view>

#include "sim/server/transport.h"

namespace quillon::sim::server {

// The unit as a TCP server on 127.0.0.1, one client at a time; the next one waits until
// the previous one has left, and then gets a fresh link to the same unit.
class TcpTransport : public Transport {
  public:
    // With `end_after_drop` a dropped link also ends the serving: the server stops listening.
    TcpTransport(int port, bool end_after_drop) : port_(port), end_after_drop_(end_after_drop) {}
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Answers "listening 127.0.0.1:PORT".
    std::string start() override;
    void send_to_tool(std::string_view bytes) override;
    // Resets the connection, as a unit that reboots (or one that is switched off).
    void drop_link() override;

  private:
    void accept_clients();
    void read_from(QTcpSocket* socket);
    void forget_client();

    int port_;
    bool end_after_drop_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;  // a child of server_
};

}  // namespace quillon::sim::server
