#include "platform/socket/SocketServer.h"

#include "platform/com/Descriptors.h"
#include "platform/com/LinkRefusal.h"
#include "platform/socket/PeerAccount.h"
#include "platform/socket/RelayConnection.h"
#include "platform/variant/Error.h"
#include "platform/variant/Setting.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/socket.h>

namespace folio::socket {

namespace {

// How often a socket server that holds back looks whether descriptors are free.
constexpr int LookAgainMs = 1000;
constexpr qint64 LongestTimeout = 7 * 24 * 3600; // seconds
// Refused connections that wait for a request to answer with the reason.
constexpr int MostRefusalsWaiting = 64;

// The default is held in milliseconds but offered to the setting in seconds, and the result goes
// back to milliseconds: a setting of 45 returns 45000. The largest bound in use, LongestTimeout,
// gives 604800000, which still fits an int.
int secondsSetting(const char* name, int fallbackMs, qint64 longest) {
    return int(wholeNumberSetting(name, fallbackMs / 1000, 1, longest) * 1000);
}

} // namespace

RelayLimits SocketServer::limitsFromEnvironment() {
    RelayLimits limits;
    limits.unreadAnswers = wholeNumberSetting("FOLIO_SOCKET_UNREAD_LIMIT", limits.unreadAnswers, 1,
                                              std::numeric_limits<qint64>::max());
    limits.unreadTimeoutMs =
        secondsSetting("FOLIO_SOCKET_UNREAD_TIMEOUT", limits.unreadTimeoutMs, 24 * 3600);
    limits.connectionsPerPeer =
        int(wholeNumberSetting("FOLIO_SOCKET_PEER_LIMIT", limits.connectionsPerPeer, 1, 100000));
    limits.inputBudget = wholeNumberSetting("FOLIO_SOCKET_INPUT_BUDGET", limits.inputBudget, 1,
                                            std::numeric_limits<qint64>::max());
    limits.idleTimeoutMs =
        secondsSetting("FOLIO_IDLE_TIMEOUT", limits.idleTimeoutMs, LongestTimeout);
    limits.frameTimeoutMs = secondsSetting("FOLIO_FRAME_TIMEOUT", limits.frameTimeoutMs, 3600);
    limits.createTimeoutMs = secondsSetting("FOLIO_LOGIN_TIMEOUT", limits.createTimeoutMs, 3600);
    return limits;
}

// runtimeFolder is copied into folder_ before activator_ takes it by move. Members are initialised
// in the order the class declares them, so folder_ must stay declared ahead of activator_.
SocketServer::SocketServer(QString runtimeFolder, QStringList localServers, RelayLimits limits,
                           QObject* parent)
    : QObject(parent), folder_(runtimeFolder), limits_(limits), tcp_(new QTcpServer(this)),
      again_(new QTimer(this)), activator_(std::move(runtimeFolder), std::move(localServers)),
      budget_(limits.inputBudget) {
    again_->setInterval(LookAgainMs);
    connect(again_, &QTimer::timeout, this, &SocketServer::lookAgain);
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
    startAccepting();
}

void SocketServer::listenOn(qintptr descriptor) {
    if (!tcp_->setSocketDescriptor(descriptor)) {
        throw Error(
            QStringLiteral("Cannot serve the listening socket handed over (descriptor %1): %2")
                .arg(descriptor)
                .arg(tcp_->errorString()));
    }
    startAccepting();
}

quint16 SocketServer::port() const {
    return tcp_->serverPort();
}

void SocketServer::startAccepting() {
    // The TCP server's own accepting goes on after a failure for want of
    // descriptors, round and round; this one holds back instead.
    tcp_->pauseAccepting();
    // The socket is made non-blocking so that the loop in accept ends with EAGAIN on an empty
    // queue instead of holding up the event loop.
    const int listening = int(tcp_->socketDescriptor());
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    delete incoming_;
    incoming_ = new QSocketNotifier(listening, QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &SocketServer::accept);
}

void SocketServer::accept() {
    const int listening = int(tcp_->socketDescriptor());
    for (;;) {
        // Checked before each accept4, so that a link arriving when room is short stays in the
        // kernel's listen queue and can be taken later.
        if (com::Descriptors::room() < limits_.descriptorReserve) {
            holdBack();
            return;
        }
        const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            take(descriptor);
            continue;
        }
        // An interrupted call, or a client that gave up while queued, says nothing about the next
        // link, so the loop goes on.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            holdBack();
        }
        return; // EAGAIN: none waits
    }
}

void SocketServer::take(int descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // Every connection comes over the loopback: a peer is a local account,
    // whatever loopback address it binds. Its address stands in only where
    // the kernel does not tell the account.
    const std::optional<quint32> account = peerAccount(descriptor);
    const QString peer =
        account ? QStringLiteral("uid %1").arg(*account) : socket->peerAddress().toString();
    if (peers_.value(peer) >= limits_.connectionsPerPeer) {
        // Refused ones wait a moment for a request to answer with the
        // reason; a flood of them is closed at once instead.
        if (refusing_ >= MostRefusalsWaiting) {
            socket->abort();
            delete socket;
            return;
        }
        const QString who = account ? QStringLiteral("da conta local %1").arg(accountText(*account))
                                    : QStringLiteral("do endereço %1").arg(peer);
        auto* refusal = new com::LinkRefusal(
            socket,
            QStringLiteral("O servidor de sockets já atende %1 conexões %2, o seu "
                           "limite (FOLIO_SOCKET_PEER_LIMIT); feche uma estação ou tente "
                           "novamente mais tarde")
                .arg(limits_.connectionsPerPeer)
                .arg(who),
            this);
        ++refusing_;
        connect(refusal, &QObject::destroyed, this, [this] { --refusing_; });
        return;
    }
    auto* connection =
        new RelayConnection(socket, activator_, folder_, limits_, budget_, this, account);
    ++connections_;
    ++peers_[peer];
    connect(connection, &RelayConnection::closed, this, [this, peer] {
        --connections_;
        if (--peers_[peer] <= 0) {
            peers_.remove(peer);
        }
        lookAgain();
    });
}

void SocketServer::holdBack() {
    if (holdingBack_) {
        return;
    }
    holdingBack_ = true;
    // A waiting link keeps the listening socket readable, so an enabled notifier would fire over
    // and over with nothing taken.
    incoming_->setEnabled(false);
    again_->start();
}

// Does nothing unless accepting is held back and the reserve is free again. accept is queued
// rather than called, so that it never runs inside the closed signal of a relay.
void SocketServer::lookAgain() {
    if (!holdingBack_ || com::Descriptors::room() < limits_.descriptorReserve) {
        return;
    }
    holdingBack_ = false;
    again_->stop();
    incoming_->setEnabled(true);
    // Connections that came meanwhile are waiting already.
    QMetaObject::invokeMethod(this, &SocketServer::accept, Qt::QueuedConnection);
}

} // namespace folio::socket
