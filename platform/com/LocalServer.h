#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

class QLocalServer;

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

    QList<QUuid> announced() const;
    int linkCount() const;

signals:
    // A link closed and its objects were released.
    void linkClosed();

private:
    struct Announcement {
        QUuid classId;
        QLocalServer* server;
    };

    void accept(QLocalServer* server);

    ComServer& server_;
    QString folder_;
    QList<Announcement> announcements_;
    QList<QPointer<LocalLink>> links_;
    QList<QPointer<LinkThread>> apart_; // the links served apart
};

} // namespace folio::com
