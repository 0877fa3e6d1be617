/*
 * Runs the shared client socket contract against the Qt socket. The rig offers one port that
 * accepts and one that refuses, and plays the peer through the connection its server accepted
 * last. The server learns of a connection only when events are handled, so the peer's methods
 * report failure until then.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/qt/qt_client_socket.h"
#include "platform/qt/qt_event_loop.h"
#include "tests/contract/client_socket_contract.h"

namespace quillon::contract {
namespace {

// The real socket against a server on 127.0.0.1 that the test holds.
class LoopbackSocketRig : public SocketRig {
  public:
    LoopbackSocketRig() {
        server_.listen(QHostAddress::LocalHost, 0);
        // A port that was free a moment ago: nobody listens there.
        QTcpServer closed;
        // The rig's own server is already listening, so the system picks a different port here.
        closed.listen(QHostAddress::LocalHost, 0);
        refusing_port_ = closed.serverPort();
    }

    platform::ClientSocket& socket() override { return socket_; }
    platform::EventLoop& loop() override { return loop_; }
    std::string host() override { return "127.0.0.1"; }
    int accepting_port() override { return server_.serverPort(); }
    int refusing_port() override { return refusing_port_; }
    bool peer_sends(std::string_view bytes) override {
        QTcpSocket* peer = newest_peer();
        if (peer == nullptr) {
            return false;
        }
        peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Flush sends what it can at once and returns true only if some bytes were written.
        return peer->flush();
    }
    std::string peer_received() override {
        if (QTcpSocket* peer = newest_peer()) {
            received_ += peer->readAll().toStdString();
        }
        return received_;
    }
    bool peer_closes() override {
        QTcpSocket* peer = newest_peer();
        if (peer == nullptr) {
            return false;
        }
        peer->close();
        // With the peer gone, sending and closing return false until the client connects again.
        peer_.reset();
        return true;
    }

  private:
    QTcpSocket* newest_peer() {
        while (server_.hasPendingConnections()) {
            // Taking a newer connection deletes the older peer, which closes its connection.
            peer_.reset(server_.nextPendingConnection());
        }
        return peer_.get();
    }

    platform::qt::QtEventLoop loop_;
    platform::qt::QtClientSocket socket_;
    QTcpServer server_;
    // Declared after the server so that it is destroyed first. The server is the parent of its
    // sockets and would otherwise delete this one too.
    std::unique_ptr<QTcpSocket> peer_;
    int refusing_port_ = 0;
    std::string received_;
};

INSTANTIATE_TEST_SUITE_P(QtSocketOnLoopback, ClientSocketContract,
                         ::testing::Values(SocketRigKind{
                             "the Qt socket on 127.0.0.1",
                             [] { return std::make_unique<LoopbackSocketRig>(); }}));

}  // namespace
}  // namespace quillon::contract
