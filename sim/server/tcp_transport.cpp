#include "sim/server/tcp_transport.h"

#include <sys/socket.h>

#include <iostream>
#include <stdexcept>

namespace quillon::sim::server {

TcpTransport::~TcpTransport() {
    // The client goes with the server; its last signals must not reach a server half gone.
    if (client_ != nullptr) {
        QObject::disconnect(client_, nullptr, nullptr, nullptr);
    }
}

std::string TcpTransport::start() {
    // Loopback only: the simulated unit is for this machine's tool, not for the network.
    if (!server_.listen(QHostAddress::LocalHost, static_cast<quint16>(port_))) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " +
                                 server_.errorString().toStdString());
    }
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept_clients(); });
    return "listening 127.0.0.1:" + std::to_string(server_.serverPort());
}

void TcpTransport::accept_clients() {
    // A client that comes while another is served waits in the queue of pending connections:
    // the tool closes and reconnects at once when it retries, sooner than the server may
    // notice that the old connection ended.
    active();
    if (client_ != nullptr) {
        std::cerr << "client waits: another one is connected\n";
        return;
    }
    QTcpSocket* socket = server_.nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    client_ = socket;
    begin_link();
    std::cerr << "client connected\n";
    QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read_from(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
        if (socket == client_) {
            std::cerr << "client disconnected\n";
            forget_client();
        }
    });
    read_from(socket);  // what it sent while it waited
}

void TcpTransport::read_from(QTcpSocket* socket) {
    while (socket == client_ && socket->bytesAvailable() > 0) {
        const QByteArray block = socket->readAll();
        received({reinterpret_cast<const std::uint8_t*>(block.constData()),
                  static_cast<std::size_t>(block.size())});
    }
}

void TcpTransport::send_to_tool(std::string_view bytes) {
    if (client_ == nullptr) {
        return;
    }
    client_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    active();
}

void TcpTransport::drop_link() {
    QTcpSocket* socket = client_;
    if (socket == nullptr) {
        return;
    }
    forget_client();
    // A zero linger time makes the close a reset rather than an orderly end.
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                 sizeof reset);
    socket->abort();
    std::cerr << "link dropped: the connection is reset\n";
    if (end_after_drop_) {
        // Refused from now on, not queued: the unit is gone, not busy.
        server_.close();
        std::cerr << "no longer listening\n";
        finished();
    }
}

void TcpTransport::forget_client() {
    client_->deleteLater();
    client_ = nullptr;
    end_link();
    active();
    // The next client is taken from the event loop, not in the middle of the unit's work.
    QMetaObject::invokeMethod(
        &server_, [this] { accept_clients(); }, Qt::QueuedConnection);
}

}  // namespace quillon::sim::server
