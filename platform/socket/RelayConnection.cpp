#include "platform/socket/RelayConnection.h"

#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"
#include "platform/com/PrivateFile.h"
#include "platform/com/Registry.h"
#include "platform/socket/ClassActivator.h"
#include "platform/socket/InputBudget.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

#include <QCborStreamReader>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace folio::socket {

using com::Message;

namespace {

// Activations for one creation, the first included. Failed links and links lost before the answer
// share the count: if the first link fails and the second opens but closes unanswered, attempts_
// is already 2 and the client gets an error.
constexpr int MaxAttempts = 2;
// How long a link to announced class objects may take to open.
constexpr int LinkTimeoutMs = 2000;

// The name of the message, read without reading the rest of it; empty when
// it cannot be read.
QString messageName(const QByteArray& message) {
    QCborStreamReader reader(message);
    if (!reader.isArray() || !reader.enterContainer() || !reader.isString()) {
        return QString();
    }
    const auto chunk = reader.readString();
    return chunk.status == QCborStreamReader::Ok ? chunk.data : QString();
}

// The object a "release" request names; 0 for any other message.
quint64 releasedObject(const QByteArray& message) {
    QCborStreamReader reader(message);
    if (!reader.isArray() || !reader.enterContainer() || !reader.isString()) {
        return 0;
    }
    const auto chunk = reader.readString();
    if (chunk.status != QCborStreamReader::Ok || chunk.data != QLatin1String("release")) {
        return 0;
    }
    // The rest of a text string read in chunks: its end.
    if (reader.readString().status != QCborStreamReader::EndOfString ||
        !reader.isUnsignedInteger()) {
        return 0;
    }
    return reader.toUnsignedInteger();
}

// At most 39 characters, the first letter and up to 38 more: App.Server1 passes, 1App and
// App\Clsid do not.
bool isProgId(const QString& name) {
    // Letters, digits, underscores and full stops, beginning with a letter:
    // never a path into the registry.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9_.]{0,38}$"));
    return form.match(name).hasMatch();
}

} // namespace

RelayConnection::RelayConnection(QTcpSocket* client, ClassActivator& activator,
                                 QString runtimeFolder, RelayLimits limits, InputBudget& budget,
                                 QObject* parent, std::optional<quint32> peerAccount)
    : QObject(parent), client_(client), linkTimer_(new QTimer(this)),
      unreadTimer_(new QTimer(this)), idleTimer_(new QTimer(this)), frameTimer_(new QTimer(this)),
      createTimer_(new QTimer(this)), peerAccount_(peerAccount), activator_(activator),
      budget_(budget), runtimeFolder_(std::move(runtimeFolder)), limits_(limits) {
    createTimer_->setSingleShot(true);
    // A creation under way (ServerFolio starting) is no idleness: it has its
    // own time limit, and ServerFolio's login timeout follows it.
    connect(createTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::AwaitingCreate) {
            close(true);
        } else if (state_ != State::Relaying && state_ != State::Closed) {
            createTimer_->start(limits_.createTimeoutMs);
        }
    });
    createTimer_->start(limits_.createTimeoutMs);
    client_->setParent(this);
    client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Requests wait in the system's buffers, not in ours, until they are taken.
    client_->setReadBufferSize(ReadAhead);
    idleTimer_->setSingleShot(true);
    idleTimer_->setInterval(limits_.idleTimeoutMs);
    connect(idleTimer_, &QTimer::timeout, this, &RelayConnection::idleTimedOut);
    idleTimer_->start();
    lastRequest_.start();
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(limits_.frameTimeoutMs);
    connect(frameTimer_, &QTimer::timeout, this, [this] { close(true); });
    linkTimer_->setSingleShot(true);
    linkTimer_->setInterval(LinkTimeoutMs);
    connect(linkTimer_, &QTimer::timeout, this, &RelayConnection::linkFailed);
    unreadTimer_->setSingleShot(true);
    unreadTimer_->setInterval(limits_.unreadTimeoutMs);
    connect(unreadTimer_, &QTimer::timeout, this, [this] {
        if (overLimit()) {
            close(true);
        }
    });
    connect(client_, &QTcpSocket::readyRead, this, &RelayConnection::serveClient);
    connect(client_, &QTcpSocket::bytesWritten, this, &RelayConnection::watchLimit);
    connect(client_, &QTcpSocket::disconnected, this, [this] { close(); });
    if (client_->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &RelayConnection::serveClient, Qt::QueuedConnection);
    }
}

RelayConnection::~RelayConnection() = default;

void RelayConnection::serveClient() {
    // While the object is being made, or an answer is awaited, or the client
    // does not read its answers, its next requests wait.
    while ((state_ == State::AwaitingCreate || state_ == State::Relaying) && !awaitingAnswer_ &&
           !overLimit()) {
        QByteArray message;
        if (!fromClient_.next(message)) {
            if (fromClient_.failed()) {
                close();
                return;
            }
            if (client_->bytesAvailable() == 0) {
                // A request begun: the rest of it has the frame timeout to come.
                if (fromClient_.pending() > 0 && !frameTimer_->isActive()) {
                    frameTimer_->start();
                }
                return;
            }
            fromClient_.append(client_->readAll());
            if (!takeBudget()) {
                close(true);
                return;
            }
            continue;
        }
        frameTimer_->stop();
        lastRequest_.start();
        takeBudget(); // gives back what the request held
        if (state_ == State::AwaitingCreate) {
            handleCreate(message);
        } else if (messageName(message) == QLatin1String("create")) {
            answerClient(
                Message::errorAnswer(
                    appObjectReleased_
                        ? QStringLiteral("This connection released its application server; a "
                                         "new connection creates another")
                        : QStringLiteral("This connection holds its object already; it reaches "
                                         "further objects through it"))
                    .encode());
        } else {
            forward(message);
        }
        // A request may carry a password (a login): relayed, it is overwritten.
        wipe(message);
    }
    // Not reading for now: the request begun waits on this side, not the client's.
    frameTimer_->stop();
}

void RelayConnection::forward(const QByteArray& message) {
    // releasedObject gives 0 for every message that is no release, so this relies on appObject_
    // not being 0. The flag only marks the request; the object counts as released when the server
    // answers "released".
    releasingAppObject_ = releasedObject(message) == appObject_;
    // Ends the loop in serveClient until readServer has the answer and clears it.
    awaitingAnswer_ = true;
    server_->write(com::frameOf(message));
    server_->flush();
}

// Settles everything that can be refused before a program is started. A message that cannot be
// read, or is no request, closes the connection; the other failures are answered with an error,
// and the client may send another creation on the same connection.
void RelayConnection::handleCreate(const QByteArray& bytes) {
    Message request;
    try {
        request = Message::decode(bytes);
    } catch (const Error&) {
        close();
        return;
    }
    if (!request.isRequest()) {
        close();
        return;
    }
    if (request.kind != Message::Kind::Create) {
        answerClient(
            Message::errorAnswer(
                QStringLiteral(
                    "This connection holds no object yet; its first request must create one"))
                .encode());
        return;
    }

    progId_ = request.name;
    try {
        com::Registry registry;
        registry.requirePrivate();
        // The name may be a class id written as text, which then skips the ProgID lookup.
        // Otherwise App.Server, say, is looked up in the key App.Server\Clsid.
        classId_ = com::parseGuid(progId_);
        if (classId_.isNull()) {
            if (!isProgId(progId_)) {
                refuse(QStringLiteral("\"%1\" is not a valid ProgID").arg(progId_));
                return;
            }
            classId_ = com::parseGuid(
                registry.value(progId_ + QStringLiteral("\\Clsid")).value_or(QString()));
            if (classId_.isNull()) {
                refuse(QStringLiteral("Class not registered: no class has the ProgID \"%1\"")
                           .arg(progId_));
                return;
            }
        }
        const QString classKey = QStringLiteral("CLSID\\") + com::guidText(classId_);
        if (!registry.hasKey(classKey)) {
            refuse(QStringLiteral("Class not registered: %1 (%2)")
                       .arg(progId_, com::guidText(classId_)));
            return;
        }
        // A class without the value is refused too: sockets must be enabled for each class by
        // exactly "1".
        if (registry.value(classKey, QStringLiteral("Sockets")).value_or(QString()) !=
            QLatin1String("1")) {
            refuse(QStringLiteral("The class %1 is not enabled for socket connections "
                                  "(its \"Sockets\" value is not \"1\")")
                       .arg(progId_));
            return;
        }
        const std::optional<QString> server =
            registry.value(classKey + QStringLiteral("\\LocalServer32"));
        if (!server || server->trimmed().isEmpty()) {
            refuse(QStringLiteral("The class %1 has no local server registered").arg(progId_));
            return;
        }
        program_ = com::ComServer::programOfLocalServerValue(*server);
    } catch (const Error& error) {
        refuse(error.message());
        return;
    }
    // Set before the call, because activated() ignores its callback in any other state, even one
    // that comes while activate is still running.
    state_ = State::Activating;
    attempts_ = 1;
    activator_.activate(classId_, program_, progId_, this,
                        [this](const QString& error) { activated(error); });
}

// The connection may have closed while the activation ran; its outcome is then ignored.
void RelayConnection::activated(const QString& error) {
    if (state_ != State::Activating) {
        return;
    }
    if (!error.isEmpty()) {
        refuse(error);
        return;
    }
    // The link opens in the background; the other connections are served
    // meanwhile.
    state_ = State::Linking;
    server_ = new QLocalSocket(this);
    connect(server_, &QLocalSocket::connected, this, &RelayConnection::linked);
    // The same signal has two meanings: before the link is open it is a failed attempt, afterwards
    // the loss of the server.
    connect(server_, &QLocalSocket::errorOccurred, this, [this] {
        if (state_ == State::Linking) {
            linkFailed();
        } else {
            serverClosed();
        }
    });
    connect(server_, &QLocalSocket::readyRead, this, &RelayConnection::readServer);
    connect(server_, &QLocalSocket::disconnected, this, &RelayConnection::serverClosed);
    // Started, like the signals above are connected, before the connecting begins: a local socket
    // may connect or fail inside connectToServer, and linked or linkFailed then stops the timer.
    linkTimer_->start();
    server_->connectToServer(com::LocalServer::classObjectPath(runtimeFolder_, classId_));
}

void RelayConnection::linked() {
    if (state_ != State::Linking) {
        return;
    }
    linkTimer_->stop();
    state_ = State::Creating;
    server_->write(com::frameOf(Message::create(com::guidText(classId_), peerAccount_).encode()));
    server_->flush();
}

// Reached from the timer and from the socket's error. The first of them leaves Linking, so the
// other cannot use up a second attempt.
void RelayConnection::linkFailed() {
    if (state_ != State::Linking) {
        return;
    }
    linkTimer_->stop();
    // The old socket goes first, because a successful activation puts a new one in server_.
    dropServer();
    if (attempts_ < MaxAttempts) {
        ++attempts_;
        state_ = State::Activating;
        activator_.activate(classId_, program_, progId_, this,
                            [this](const QString& again) { activated(again); });
    } else {
        refuse(QStringLiteral("Server execution failed: the class objects of %1 cannot be reached")
                   .arg(progId_));
    }
}

void RelayConnection::readServer() {
    if (state_ != State::Creating && state_ != State::Relaying) {
        return;
    }
    fromServer_.append(server_->readAll());
    QByteArray message;
    while (fromServer_.next(message)) {
        if (state_ == State::Relaying) {
            if (!awaitingAnswer_) {
                // An answer to no request: the server broke the protocol.
                close();
                return;
            }
            awaitingAnswer_ = false;
            lastRequest_.start();
            if (releasingAppObject_ && messageName(message) == QLatin1String("released")) {
                appObjectReleased_ = true;
            }
            releasingAppObject_ = false;
            client_->write(com::frameOf(message));
            continue;
        }
        Message answer;
        try {
            answer = Message::decode(message);
        } catch (const Error&) {
            close();
            return;
        }
        answerClient(message);
        if (answer.kind == Message::Kind::Object) {
            state_ = State::Relaying;
            createTimer_->stop();
            appObject_ = answer.object;
            continue;
        }
        // The server refused the creation: the connection may try again.
        dropServer();
        state_ = State::AwaitingCreate;
        break;
    }
    if (fromServer_.failed()) {
        close();
        return;
    }
    client_->flush();
    watchLimit();
    // The next request, or the frames that came while the object was made,
    // at once: a queued call would cost the event loop a wake-up per answer.
    serveClient();
}

void RelayConnection::serverClosed() {
    if (state_ == State::Creating) {
        // The server went away before it answered: it was ending as the
        // connection came. Another start serves the creation.
        dropServer();
        if (attempts_ < MaxAttempts) {
            ++attempts_;
            state_ = State::Activating;
            activator_.activate(classId_, program_, progId_, this,
                                [this](const QString& error) { activated(error); });
        } else {
            refuse(QStringLiteral("Server execution failed: the server of %1 closed the link")
                       .arg(progId_));
        }
        return;
    }
    if (state_ == State::Relaying) {
        close();
    }
}

void RelayConnection::dropServer() {
    if (!server_) {
        return;
    }
    // The signals are cut first, because abort() can emit disconnected, which would enter
    // serverClosed again for a link given up on purpose.
    server_->disconnect(this);
    server_->abort();
    // Not deleted at once, since this often runs inside a signal of that very socket.
    server_->deleteLater();
    server_ = nullptr;
    // Half a frame of the old link must not be joined to the first bytes of the next one.
    fromServer_ = com::FrameReader();
}

void RelayConnection::answerClient(const QByteArray& message) {
    client_->write(com::frameOf(message));
    client_->flush();
}

// Requests that arrived meanwhile raise no new readyRead, so serveClient has to be called. It is
// queued because refuse can run inside serveClient, by way of handleCreate.
void RelayConnection::refuse(const QString& error) {
    answerClient(Message::errorAnswer(error).encode());
    state_ = State::AwaitingCreate;
    QMetaObject::invokeMethod(this, &RelayConnection::serveClient, Qt::QueuedConnection);
}

// With 300000 bytes pending, 300000 - 65536 = 234464 are taken; with 50000, none. budgetTaken_
// changes only when the budget agrees, so it stays equal to this connection's share.
bool RelayConnection::takeBudget() {
    const qint64 holding = std::max<qint64>(0, fromClient_.pending() - ReadAhead);
    if (!budget_.retake(budgetTaken_, holding)) {
        return false;
    }
    budgetTaken_ = holding;
    return true;
}

void RelayConnection::idleTimedOut() {
    // A request at the server, or an object being made, is no idleness.
    // The timer is not moved at every request: when it goes off, it looks
    // when the last one was and waits the rest of the timeout from there.
    const bool waitingForClient =
        (state_ == State::AwaitingCreate || state_ == State::Relaying) && !awaitingAnswer_;
    // With 8 hours allowed and the last request at hour 3, the timer goes off at hour 8, finds 5
    // hours elapsed and waits 3 more.
    const qint64 left = limits_.idleTimeoutMs - lastRequest_.elapsed();
    if (!waitingForClient) {
        // A full timeout is enough here, because the answer restarts lastRequest_ when it comes.
        idleTimer_->start(limits_.idleTimeoutMs);
    } else if (left > 0) {
        idleTimer_->start(int(left));
    } else {
        close(true);
    }
}

bool RelayConnection::overLimit() const {
    // Counts what still waits in the socket object, not what the system has already accepted.
    // Exactly the limit is still allowed.
    return client_->bytesToWrite() > limits_.unreadAnswers;
}

void RelayConnection::watchLimit() {
    if (state_ == State::Closed) {
        return;
    }
    if (overLimit()) {
        // The time counts from the first excess. Starting the timer again at each call would let a
        // client that reads a little now and then stay above the limit for good.
        if (!unreadTimer_->isActive()) {
            unreadTimer_->start();
        }
        return;
    }
    if (unreadTimer_->isActive()) {
        // The client reads again: so are its requests.
        unreadTimer_->stop();
        QMetaObject::invokeMethod(this, &RelayConnection::serveClient, Qt::QueuedConnection);
    }
}

void RelayConnection::close(bool abort) {
    if (state_ == State::Closed) {
        return;
    }
    state_ = State::Closed;
    linkTimer_->stop();
    unreadTimer_->stop();
    idleTimer_->stop();
    frameTimer_->stop();
    createTimer_->stop();
    budget_.retake(budgetTaken_, 0);
    budgetTaken_ = 0;
    if (server_) {
        server_->disconnect(this);
        server_->abort();
    }
    client_->disconnect(this);
    if (abort) {
        client_->abort();
    } else {
        client_->flush();
        client_->disconnectFromHost();
    }
    emit closed();
    deleteLater();
}

} // namespace folio::socket
