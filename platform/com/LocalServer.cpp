/*
 * Binds one local socket per class of the server and turns each connection on it into a served
 * link or a refusal. A connection passes from the listener through accept to admit, which weighs
 * it against the shared counts and limits and then hands the socket to a LocalLink on this thread,
 * to a LinkThread, or to a LinkRefusal. Links delete themselves when they close, so they are held
 * by QPointer and an entry may turn null between two uses. Withdrawal ends the listeners before
 * the links, so no connection arrives while the links are being closed.
 */
#include "platform/com/LocalServer.h"

#include "platform/com/ComServer.h"
#include "platform/com/Descriptors.h"
#include "platform/com/Guid.h"
#include "platform/com/LinkRefusal.h"
#include "platform/com/LinkThread.h"
#include "platform/com/LocalLink.h"
#include "platform/variant/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace folio::com {

bool LocalServer::answers(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length must stay below the size of sun_path so that the zeroed structure leaves a
    // terminating null after the name: with Linux's 108 bytes, a name of 107 passes and one of 108
    // counts as not answering.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Without SOCK_NONBLOCK, connect would wait for room in a full backlog instead of returning
    // EAGAIN.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    int result;
    do {
        result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    // A full backlog (EAGAIN) still means that a process listens there; a
    // socket file nobody listens on refuses at once.
    const bool listening = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(probe);
    return listening;
}

QString LocalServer::runtimeDirectory() {
    const QString overridden = qEnvironmentVariable("FOLIO_RUNTIME_DIR");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/folio");
}

QString LocalServer::classObjectPath(const QString& folder, const QUuid& classId) {
    return folder + QLatin1Char('/') + guidText(classId);
}

LocalServer::LocalServer(ComServer& server, QString folder, QObject* parent)
    : QObject(parent), server_(server), folder_(std::move(folder)) {}

LocalServer::~LocalServer() {
    withdraw();
}

void LocalServer::announce() {
    if (!QDir().mkpath(folder_)) {
        throw Error(QStringLiteral("Cannot create the runtime folder %1").arg(folder_));
    }
    // Only this user may reach the class objects: the folder is theirs alone.
    const QFileInfo info(folder_);
    // mkpath also succeeds for a folder that already exists, so the owner is checked before the
    // mode is narrowed to 0700.
    if (info.ownerId() != uint(::geteuid()) ||
        !QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)) {
        throw Error(
            QStringLiteral("The runtime folder %1 does not belong to this user").arg(folder_));
    }
    for (ClassFactory* factory : server_.factories()) {
        const QString path = classObjectPath(folder_, factory->classId());
        auto* listener = new QLocalServer(this);
        // Every link of desks that connect together waits in the queue until
        // it is taken, rather than being refused beyond Qt's default of 50.
        listener->setListenBacklogSize(SOMAXCONN);
        // Listening is tried first and the path probed only when it is in use, so a socket file is
        // removed only after nobody answered on it.
        bool listening = listener->listen(path);
        // A socket that no living process serves was left by one that ended.
        if (!listening && listener->serverError() == QAbstractSocket::AddressInUseError &&
            !answers(path)) {
            QLocalServer::removeServer(path);
            listening = listener->listen(path);
        }
        if (!listening) {
            // Asked again because another process may have bound the path between the removal and
            // the second listen; the class is then left to it, as if it had been there from the
            // start.
            const bool taken =
                listener->serverError() == QAbstractSocket::AddressInUseError && answers(path);
            // Read before the listener that holds the text is deleted.
            const QString reason = listener->errorString();
            delete listener;
            if (taken) {
                continue; // another process serves this class
            }
            throw Error(QStringLiteral("Cannot announce the class %1 at %2: %3")
                            .arg(factory->progId(), path, reason));
        }
        connect(listener, &QLocalServer::newConnection, this,
                [this, listener] { accept(listener); });
        // Only a listener that succeeded is recorded. When a later class throws, those recorded
        // before it stay announced until withdraw runs.
        announcements_.append({factory->classId(), listener});
    }
}

QString LocalServer::refusal() const {
    // The limit itself already refuses: with links at 10, the tenth login stands and the next
    // connection is turned away. One admitted at 9 may still be refused at its login, where
    // LocalLink counts again.
    if (counts_->loggedIn >= limits_.links) {
        return linkLimitRefusal(counts_->loggedIn);
    }
    if (counts_->waiting >= limits_.waiting) {
        return QStringLiteral("O servidor de aplicação já tem %1 conexões que ainda não entraram "
                              "com usuário e senha, o seu limite (FOLIO_LOGIN_PENDING_LIMIT); "
                              "tente novamente em instantes")
            .arg(counts_->waiting.load());
    }
    if (Descriptors::room() < limits_.descriptorReserve) {
        return QStringLiteral("O servidor de aplicação não tem descritores de arquivo livres para "
                              "mais uma conexão (limite de %1); tente novamente quando uma "
                              "estação sair")
            .arg(Descriptors::limit());
    }
    return QString();
}

void LocalServer::accept(QLocalServer* listener) {
    // One newConnection signal may stand for several queued connections, so the queue is drained.
    while (QLocalSocket* socket = listener->nextPendingConnection()) {
        admit(socket, false);
    }
}

// Runs at most twice for a socket: a refusal found with refuseAtOnce false only schedules a second
// try 100 ms later, and that try either serves the socket or refuses it for good.
void LocalServer::admit(QLocalSocket* socket, bool refuseAtOnce) {
    if (socket->state() != QLocalSocket::ConnectedState) {
        // Gone while it waited (the socket server's probe whether the
        // classes are announced connects and leaves at once).
        socket->deleteLater();
        return;
    }
    links_.removeIf([](const QPointer<LocalLink>& link) { return link.isNull(); });
    apart_.removeIf([](const QPointer<LinkThread>& thread) { return thread.isNull(); });
    if (const QString reason = refusal(); !reason.isEmpty()) {
        if (refuseAtOnce) {
            new LinkRefusal(socket, reason, this);
        } else {
            // The links' closings on their threads reach this one first.
            constexpr int CountAgainMs = 100;
            // Until it is admitted the socket still belongs to its listener, and withdraw may
            // delete both during the wait; the QPointer is then null and nothing happens.
            QTimer::singleShot(CountAgainMs, this, [this, socket = QPointer(socket)] {
                if (socket) {
                    admit(socket, true);
                }
            });
        }
        return;
    }
    if (server_.servesLinksApart()) {
        // An object with a parent cannot be moved to another thread, and LinkThread moves the
        // socket along with its link.
        socket->setParent(nullptr);
        // Counted before the link is made, so the next socket of the same accept loop already sees
        // it: with a waiting limit of 2 and nobody waiting, the third of three sockets is held
        // back. The link takes itself out of the count when it logs in or closes.
        ++counts_->waiting;
        auto* thread = new LinkThread(server_, socket, this, limits_, counts_);
        connect(thread, &LinkThread::closed, this, &LocalServer::linkClosed);
        apart_.append(thread);
        return;
    }
    ++counts_->waiting;
    auto* link = new LocalLink(server_, socket, this, false, limits_, counts_);
    connect(link, &LocalLink::closed, this, &LocalServer::linkClosed);
    links_.append(link);
}

void LocalServer::withdraw() {
    for (const Announcement& announcement : announcements_) {
        announcement.server->close();
        delete announcement.server;
    }
    announcements_.clear();
    // Closing a link emits linkClosed, whose receivers may call back into this object; they find
    // the list already empty, and the loop runs over its own copy.
    const QList<QPointer<LocalLink>> links = links_;
    links_.clear();
    for (const QPointer<LocalLink>& link : links) {
        if (link) {
            link->close();
            // close has only scheduled the deletion for a later turn of the event loop; the link
            // has to be gone before this returns.
            delete link.data();
        }
    }
    const QList<QPointer<LinkThread>> apart = apart_;
    apart_.clear();
    for (const QPointer<LinkThread>& thread : apart) {
        // The destructor waits for the link's thread, so these links end one after another, each
        // after its call in progress. Deleting a null pointer does nothing.
        delete thread.data();
    }
}

QList<QUuid> LocalServer::announced() const {
    QList<QUuid> ids;
    for (const Announcement& announcement : announcements_) {
        ids.append(announcement.classId);
    }
    return ids;
}

int LocalServer::linkCount() const {
    int count = 0;
    for (const QPointer<LocalLink>& link : links_) {
        // A closed link stays listed until its deferred deletion runs, and null entries until the
        // next admit clears them, so the size of the lists would count too many.
        if (link && link->isOpen()) {
            ++count;
        }
    }
    for (const QPointer<LinkThread>& thread : apart_) {
        if (thread && thread->isOpen()) {
            ++count;
        }
    }
    return count;
}

} // namespace folio::com
