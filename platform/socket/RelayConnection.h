#pragma once

#include "platform/com/Frame.h"

#include <QObject>
#include <QUuid>

class QLocalSocket;
class QTcpSocket;
class QTimer;

namespace folio::socket {

class ClassActivator;

// What one client connection may hold of the socket server.
struct RelayLimits {
    // Answers written to the client that it has not read yet, in bytes.
    // Above this, the connection's further requests stay unread.
    qint64 unreadAnswers = 16 * 1024 * 1024;
    // A connection that stays above unreadAnswers this long is closed.
    int unreadTimeoutMs = 10000;
};

// One client connection of the socket server. The connection's first
// object is created by ProgID: the class is found in the registry (refused
// unless its "Sockets" value is "1"), its class objects are activated, and a
// local link to them carries the creation. From then on every frame is
// relayed unchanged between the client and that link, so the object ids of
// the link are the client's. When either side closes, so does the other,
// and the server releases every object of the link.
//
// One request of the connection is at the server at a time: the next is
// read only after the answer to the previous one came back, so a client that
// sends many requests at once holds no more of the server than one that
// waits for each answer. While the answers the client has not read exceed
// the limit, no further request of it is read; a connection that stays
// above it for the timeout is closed. Nothing here blocks: every connection
// is served on the socket server's thread, between the others.
//
// A frame that is empty or above the size limit, or a message that cannot
// be read, closes this connection only.
class RelayConnection : public QObject {
    Q_OBJECT

public:
    RelayConnection(QTcpSocket* client, ClassActivator& activator, QString runtimeFolder,
                    RelayLimits limits = {}, QObject* parent = nullptr);
    ~RelayConnection() override;

signals:
    void closed();

private:
    enum class State { AwaitingCreate, Activating, Linking, Creating, Relaying, Closed };

    // Takes the client's requests, one at a time, while it may.
    void serveClient();
    void handleCreate(const QByteArray& message);
    void forward(const QByteArray& message);
    void activated(const QString& error);
    void linked();
    void linkFailed();
    void readServer();
    void serverClosed();
    void dropServer();
    void answerClient(const QByteArray& message);
    void refuse(const QString& error);
    bool overLimit() const;
    void watchLimit();
    void close(bool abort = false);

    QTcpSocket* client_;
    QLocalSocket* server_ = nullptr;
    QTimer* linkTimer_;
    QTimer* unreadTimer_;
    ClassActivator& activator_;
    QString runtimeFolder_;
    RelayLimits limits_;
    com::FrameReader fromClient_;
    com::FrameReader fromServer_;
    State state_ = State::AwaitingCreate;
    QUuid classId_;
    QString program_;
    QString progId_;
    int attempts_ = 0;
    // A request is at the server and its answer has not come back.
    bool awaitingAnswer_ = false;
    // The application server's object id, and whether the client released it.
    quint64 appObject_ = 0;
    bool releasingAppObject_ = false;
    bool appObjectReleased_ = false;
};

} // namespace folio::socket
