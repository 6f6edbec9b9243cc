#include "platform/com/LocalLink.h"

#include "platform/com/ComServer.h"
#include "platform/com/LinkRefusal.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace folio::com {

LocalLink::LocalLink(ComServer& server, QLocalSocket* socket, QObject* parent, bool servedApart,
                     LinkLimits limits, std::shared_ptr<LinkCounts> counts)
    : QObject(parent), server_(server), socket_(socket), session_(server),
      servedApart_(servedApart), limits_(limits), idle_(new QTimer(this)),
      unfinishedFrame_(new QTimer(this)), login_(new QTimer(this)),
      counts_(counts ? counts : std::make_shared<LinkCounts>()) {
    if (!counts) {
        ++counts_->waiting; // counted by nobody else
    }
    socket_->setParent(this);
    // Whoever may reach the server's local socket is its own user (the
    // runtime folder is theirs alone); the socket server names the desk's.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
        0) {
        peerAccount_ = quint32(peer.uid);
    }
    login_->setSingleShot(true);
    login_->setInterval(limits.loginTimeoutMs);
    connect(login_, &QTimer::timeout, this, &LocalLink::loginTimedOut);
    idle_->setSingleShot(true);
    idle_->setInterval(limits.idleTimeoutMs);
    unfinishedFrame_->setSingleShot(true);
    unfinishedFrame_->setInterval(limits.frameTimeoutMs);
    connect(idle_, &QTimer::timeout, this, &LocalLink::idleTimedOut);
    connect(unfinishedFrame_, &QTimer::timeout, this, &LocalLink::close);
    connect(socket_, &QLocalSocket::readyRead, this, &LocalLink::serve);
    connect(socket_, &QLocalSocket::disconnected, this, &LocalLink::close);
    // The timers run on the thread the link serves on, which it may be moved
    // to right after this.
    QMetaObject::invokeMethod(this, &LocalLink::watch, Qt::QueuedConnection);
    // Bytes that came with the connection itself.
    if (socket_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &LocalLink::serve, Qt::QueuedConnection);
    }
    // A peer that left before the link was made: its signal has gone by.
    if (socket_->state() != QLocalSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &LocalLink::close, Qt::QueuedConnection);
    }
}

LocalLink::~LocalLink() {
    if (!closed_) {
        closed_ = true;
        if (loggedIn_) {
            --counts_->loggedIn;
        } else {
            --counts_->waiting;
        }
        if (setUp_) {
            setUp_->setCloser({});
        }
    }
    session_.releaseAll();
    setUp_.reset();
}

void LocalLink::watch() {
    if (!closed_) {
        lastRequest_.start();
        idle_->start();
        if (!loggedIn_) {
            login_->start();
        }
    }
}

void LocalLink::loginTimedOut() {
    if (!loggedIn_) {
        close();
    }
}

void LocalLink::noteLogin(QByteArray& answer) {
    if (loggedIn_ || (setUp_ && !setUp_->loggedIn()) ||
        (servedApart_ && !setUpDone_ && server_.linkSetUp())) {
        return;
    }
    if (++counts_->loggedIn > limits_.links) {
        const int count = --counts_->loggedIn;
        answer = Message::errorAnswer(linkLimitRefusal(count)).encode();
        closeAfterAnswer_ = true;
        return;
    }
    loggedIn_ = true;
    --counts_->waiting;
    login_->stop();
}

void LocalLink::idleTimedOut() {
    // The timer is not moved at every request: when it goes off, it looks
    // when the last one was and waits the rest of the timeout from there.
    const qint64 left = limits_.idleTimeoutMs - lastRequest_.elapsed();
    if (serving_) {
        idle_->start(limits_.idleTimeoutMs);
    } else if (left > 0) {
        idle_->start(int(left));
    } else {
        close();
    }
}

void LocalLink::serve() {
    if (closed_) {
        return;
    }
    reader_.append(socket_->readAll());
    // A frame begun waits at most the frame timeout for the rest of its bytes.
    if (reader_.pending() > 0 && !unfinishedFrame_->isActive()) {
        unfinishedFrame_->start();
    }
    // A call that runs an event loop of its own must not start the next
    // message of this link in the middle of it; the loop below takes it.
    if (serving_) {
        return;
    }
    serving_ = true;
    QByteArray bytes;
    while (!closed_ && reader_.next(bytes)) {
        unfinishedFrame_->stop();
        QByteArray answer;
        try {
            Message request = Message::decode(bytes);
            // A request may carry a password (a login): its bytes go once read.
            wipe(bytes);
            if (!request.isRequest()) {
                throw Error(QStringLiteral("an answer where a request belongs"));
            }
            if (request.kind == Message::Kind::Create && request.peerGiven) {
                peerAccount_ = request.peerAccount;
            }
            if (!setUp()) {
                answer = setUpFailure_.encode();
            } else if (const QString refused = setUp_ ? setUp_->refusal() : QString();
                       !refused.isEmpty()) {
                answer = Message::errorAnswer(refused).encode();
                closeAfterAnswer_ = true;
            } else {
                answer = session_.answer(request).encode();
                noteLogin(answer);
            }
        } catch (const Error&) {
            serving_ = false;
            close();
            return;
        }
        if (answer.size() > qsizetype(MaxMessageSize)) {
            answer = Message::errorAnswer(
                         QStringLiteral("The answer of %1 bytes is larger than a frame may be")
                             .arg(answer.size()))
                         .encode();
        }
        send(frameOf(answer));
        if (closeAfterAnswer_ || (setUp_ && setUp_->closeRequested())) {
            serving_ = false;
            socket_->flush();
            if (socket_->bytesToWrite() > 0) {
                socket_->waitForBytesWritten(1000);
            }
            close();
            return;
        }
    }
    serving_ = false;
    if (reader_.failed()) {
        close();
        return;
    }
    if (closed_) {
        return;
    }
    if (reader_.pending() > 0) {
        if (!unfinishedFrame_->isActive()) {
            unfinishedFrame_->start();
        }
    } else {
        unfinishedFrame_->stop();
    }
    lastRequest_.start();
}

void LocalLink::send(const QByteArray& frame) {
    // Straight to the socket while nothing of an earlier answer waits in
    // Qt's buffer: a buffered write switches the socket's write notifier on
    // and off, and with GLib's event loop each switch wakes the thread
    // through its eventfd. Whatever the socket does not take now, and any
    // error, goes through Qt's buffer, which writes it or reports the error.
    qsizetype sent = 0;
    if (socket_->bytesToWrite() == 0) {
        const auto descriptor = int(socket_->socketDescriptor());
        while (descriptor >= 0 && sent < frame.size()) {
            const ssize_t written =
                ::send(descriptor, frame.constData() + sent, size_t(frame.size() - sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                break;
            }
            sent += written;
        }
    }
    if (sent < frame.size()) {
        socket_->write(frame.constData() + sent, frame.size() - sent);
        socket_->flush();
    }
}

bool LocalLink::setUp() {
    if (setUpDone_ || !servedApart_ || !server_.linkSetUp()) {
        return true;
    }
    try {
        setUp_ = server_.linkSetUp()();
        if (setUp_) {
            setUp_->setPeerAccount(peerAccount_);
            // Another thread closes the link by ending its socket both ways:
            // this thread then finds it closed. The link's own thread closes
            // it after the answer (serve).
            setUp_->setCloser(
                [descriptor = int(socket_->socketDescriptor()), own = QThread::currentThread()] {
                    if (QThread::currentThread() != own) {
                        ::shutdown(descriptor, SHUT_RDWR);
                    }
                });
        }
        session_.setLinkState(setUp_.get());
        setUpDone_ = true;
        return true;
    } catch (const Error& error) {
        setUpFailure_ = Message::errorAnswer(error.message(), error.code());
        return false;
    }
}

void LocalLink::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    idle_->stop();
    unfinishedFrame_->stop();
    login_->stop();
    if (loggedIn_) {
        --counts_->loggedIn;
    } else {
        --counts_->waiting;
    }
    if (setUp_) {
        setUp_->setCloser({});
    }
    session_.releaseAll();
    session_.setLinkState(nullptr);
    setUp_.reset();
    socket_->abort();
    emit closed();
    deleteLater();
}

} // namespace folio::com
