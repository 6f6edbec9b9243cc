#pragma once

#include "platform/com/LinkLimits.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace folio::com {

class ComServer;
class LinkThread;
class LocalLink;

// Announces the class objects of a server for local use: for each class a
// local socket in the runtime folder, named after its class ID, on which
// links create the class's objects and call them. Every link is served on
// this object's thread (the main thread), one message at a time, unless the
// server serves its links apart: then each on a thread of its own (see
// LinkThread). Withdrawn when this object ends, which ends every link (and
// releases its objects) before the server's object model goes. Used on its
// own thread only; the links' threads never call it.
//
// A link beyond the limit of links logged in, or of those that have not
// logged in yet, or one that would leave fewer free descriptors than the
// reserve, is refused: its first request is answered with an error that
// says why, and it is closed; the links served go on. Only links logged in
// count against the limit of links (see LocalLink).
// (A link that comes while the limit is reached waits a moment first: a
// link that has just closed on its thread may not be counted out yet.)
class LocalServer : public QObject {
    Q_OBJECT

public:
    // The folder named by FOLIO_RUNTIME_DIR, else folio in the user's
    // runtime folder.
    static QString runtimeDirectory();
    // Where the class objects of classId are announced in folder.
    static QString classObjectPath(const QString& folder, const QUuid& classId);
    // Whether a living process listens on the local socket at path. Never
    // blocks: a connection is tried without waiting and dropped at once.
    static bool answers(const QString& path);

    explicit LocalServer(ComServer& server, QString folder = runtimeDirectory(),
                         QObject* parent = nullptr);
    ~LocalServer() override;

    // Announces every class of the server. A class whose socket another
    // living process serves stays with that process (announced() leaves it
    // out); a socket left behind by a process that ended is replaced.
    // Throws folio::Error when a class cannot be announced.
    void announce();
    // Stops announcing and closes every link, releasing their objects; a link
    // served apart first finishes its call in progress.
    void withdraw();

    // The limits of the links accepted from now on.
    void setLimits(const LinkLimits& limits) { limits_ = limits; }
    const LinkLimits& limits() const { return limits_; }

    QList<QUuid> announced() const;
    // The links open, logged in or not.
    int linkCount() const;
    // Those logged in, and those that have not logged in yet.
    int loggedInCount() const { return counts_->loggedIn; }
    int waitingCount() const { return counts_->waiting; }

signals:
    // A link closed and its objects were released.
    void linkClosed();

private:
    struct Announcement {
        QUuid classId;
        QLocalServer* server;
    };

    void accept(QLocalServer* server);
    // Serves socket, or refuses it with the reason.
    void admit(QLocalSocket* socket, bool refuseAtOnce);
    // Why a new link cannot be served now; empty when it can.
    QString refusal() const;

    ComServer& server_;
    QString folder_;
    LinkLimits limits_;
    std::shared_ptr<LinkCounts> counts_ = std::make_shared<LinkCounts>();
    QList<Announcement> announcements_;
    QList<QPointer<LocalLink>> links_;
    QList<QPointer<LinkThread>> apart_; // the links served apart
};

} // namespace folio::com
