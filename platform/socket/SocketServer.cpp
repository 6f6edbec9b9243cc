#include "platform/socket/SocketServer.h"

#include "platform/socket/RelayConnection.h"
#include "platform/variant/Error.h"
#include "platform/variant/Setting.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <limits>

#include <sys/socket.h>

namespace folio::socket {

RelayLimits SocketServer::limitsFromEnvironment() {
    RelayLimits limits;
    limits.unreadAnswers = wholeNumberSetting("FOLIO_SOCKET_UNREAD_LIMIT", limits.unreadAnswers, 1,
                                              std::numeric_limits<qint64>::max());
    limits.unreadTimeoutMs = int(wholeNumberSetting("FOLIO_SOCKET_UNREAD_TIMEOUT",
                                                    limits.unreadTimeoutMs / 1000, 1, 24 * 3600) *
                                 1000);
    return limits;
}

SocketServer::SocketServer(QString runtimeFolder, RelayLimits limits, QObject* parent)
    : QObject(parent), folder_(runtimeFolder), limits_(limits), tcp_(new QTcpServer(this)),
      activator_(std::move(runtimeFolder)) {
    connect(tcp_, &QTcpServer::newConnection, this, &SocketServer::accept);
}

SocketServer::~SocketServer() = default;

void SocketServer::listen(quint16 port) {
    // Desks that connect together all wait in the listen queue until they
    // are taken; with Qt's default of 50, the handshakes beyond it were
    // dropped and the kernel tried them again a second later. The system
    // caps the length at net.core.somaxconn.
    tcp_->setListenBacklogSize(SOMAXCONN);
    if (!tcp_->listen(QHostAddress::LocalHost, port)) {
        throw Error(QStringLiteral("Cannot listen on 127.0.0.1 port %1: %2")
                        .arg(port)
                        .arg(tcp_->errorString()));
    }
}

void SocketServer::listenOn(qintptr descriptor) {
    if (!tcp_->setSocketDescriptor(descriptor)) {
        throw Error(
            QStringLiteral("Cannot serve the listening socket handed over (descriptor %1): %2")
                .arg(descriptor)
                .arg(tcp_->errorString()));
    }
}

quint16 SocketServer::port() const {
    return tcp_->serverPort();
}

void SocketServer::accept() {
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
        auto* connection = new RelayConnection(socket, activator_, folder_, limits_, this);
        ++connections_;
        connect(connection, &RelayConnection::closed, this, [this] { --connections_; });
    }
}

} // namespace folio::socket
