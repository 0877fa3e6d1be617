/*
 * Adapts Qt's socket signals to the handlers of ClientSocket. Connected and error signals are
 * posted to the event loop with the number of the current attempt and reach their handler only if
 * that number still holds; read signals call theirs directly. Sending and reading work on Qt's own
 * buffers and return at once.
 */
#include "platform/qt/qt_client_socket.h"

#include <QTcpSocket>
#include <algorithm>
#include <utility>

namespace quillon::platform::qt {

namespace {

// Kinds without a counterpart become `other`; the handler can still tell them apart by the Qt
// number it gets as the code.
SocketError to_socket_error(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return SocketError::refused;
        case QAbstractSocket::HostNotFoundError:
            return SocketError::host_not_found;
        case QAbstractSocket::SocketTimeoutError:
            return SocketError::timed_out;
        case QAbstractSocket::RemoteHostClosedError:
            return SocketError::remote_closed;
        case QAbstractSocket::NetworkError:
            return SocketError::network;
        default:
            return SocketError::other;
    }
}

}  // namespace

QtClientSocket::QtClientSocket() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] { queue_connected(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError error) { queue_error(error); });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] {
        if (read_handler_) {
            read_handler_();
        }
    });
}

// Defined here, where QTcpSocket is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
QtClientSocket::~QtClientSocket() = default;

void QtClientSocket::connect_to(const std::string& host, int port) {
    // Ends the earlier attempt first, so that its queued events are dropped and the socket is free
    // to connect again.
    close();
    socket_->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void QtClientSocket::close() {
    // An event queued under attempt 3 finds 4 here when it runs and is dropped. abort() also
    // discards bytes not yet sent.
    ++attempt_;
    socket_->abort();
}

bool QtClientSocket::is_connected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

long QtClientSocket::send(std::span<const std::uint8_t> bytes) {
    // The limit is checked before the write, not against the size offered: with exactly 1048576
    // bytes waiting, one more call is still accepted.
    if (!is_connected() || socket_->bytesToWrite() > kMaxQueuedBytes) {
        return -1;
    }
    const qint64 taken = socket_->write(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qint64>(bytes.size()));
    if (taken < 0) {
        return -1;
    }
    // The caller may sleep next without handling events; the bytes leave now.
    socket_->flush();
    return static_cast<long>(taken);
}

std::size_t QtClientSocket::pending() const {
    return static_cast<std::size_t>(socket_->bytesAvailable());
}

std::size_t QtClientSocket::read(std::span<std::uint8_t> into) {
    const qint64 count =
        socket_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
    // Qt answers -1 on failure, which would turn into a huge count as an unsigned size; it is
    // reported as 0 bytes.
    return static_cast<std::size_t>(std::max<qint64>(count, 0));
}

void QtClientSocket::on_connected(ConnectedHandler handler) {
    connected_handler_ = std::move(handler);
}

void QtClientSocket::on_error(ErrorHandler handler) {
    error_handler_ = std::move(handler);
}

void QtClientSocket::on_read(ReadHandler handler) {
    read_handler_ = std::move(handler);
}

void QtClientSocket::queue_connected() {
    QMetaObject::invokeMethod(
        socket_.get(),
        [this, attempt = attempt_] {
            // `attempt` is the number copied when the signal came, `attempt_` the one now. The
            // handler is looked up only now too, so one set in the meantime is the one called.
            // With the socket as context, Qt drops the call if the socket is destroyed first.
            if (attempt == attempt_ && connected_handler_) {
                connected_handler_();
            }
        },
        Qt::QueuedConnection);
}

// The error travels as an int because the header does not include Qt's socket types.
void QtClientSocket::queue_error(int qt_error) {
    const auto error = static_cast<QAbstractSocket::SocketError>(qt_error);
    QMetaObject::invokeMethod(
        socket_.get(),
        [this, attempt = attempt_, error] {
            if (attempt == attempt_ && error_handler_) {
                error_handler_(to_socket_error(error), static_cast<int>(error));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quillon::platform::qt
