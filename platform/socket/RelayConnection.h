#pragma once

#include "platform/com/Frame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUuid>

#include <optional>

class QLocalSocket;
class QTcpSocket;
class QTimer;

namespace folio::socket {

class ClassActivator;
class InputBudget;

// What the client connections may hold of the socket server.
struct RelayLimits {
    // Answers written to the client that it has not read yet, in bytes.
    // Above this, the connection's further requests stay unread.
    qint64 unreadAnswers = 16 * 1024 * 1024;
    // A connection that stays above unreadAnswers this long is closed.
    int unreadTimeoutMs = 10000;
    // A connection that sends no request for this long is closed (8 hours:
    // far beyond a pause of a working day).
    int idleTimeoutMs = 8 * 3600 * 1000;
    // A request whose bytes do not all arrive within this long, from when
    // the connection waits for them, closes its connection.
    int frameTimeoutMs = 30 * 1000;
    // Connections of one peer at once (its local account, where the kernel
    // tells it; else its address); further ones are refused.
    int connectionsPerPeer = 64;
    // A connection whose application server is not created within this
    // long is closed (FOLIO_LOGIN_TIMEOUT: ServerFolio closes a link that
    // has not logged in within it).
    int createTimeoutMs = 30 * 1000;
    // The bytes of unfinished requests of all connections together, beyond
    // the read-ahead every connection has (InputBudget): a connection whose
    // request would pass it is closed.
    qint64 inputBudget = 64 * 1024 * 1024;
    // Descriptors the socket server keeps free: it accepts no connection
    // while fewer are left, so that those it serves never run out (each
    // needs two, and starting a server takes a few).
    int descriptorReserve = 32;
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
// be read, closes this connection only; so does a request that does not
// arrive whole within the frame timeout, or that would pass the socket
// server's input budget, and a connection without a request for the idle
// timeout, or without its application server for the creation timeout.
class RelayConnection : public QObject {
    Q_OBJECT

public:
    // The FrameReader keeps at most this of a request without taking from
    // the input budget: what the client's socket reads ahead anyway.
    static constexpr qint64 ReadAhead = 64 * 1024;

    // peerAccount: the local account of the client (PeerAccount), handed to
    // the server with the creation; empty when not known.
    RelayConnection(QTcpSocket* client, ClassActivator& activator, QString runtimeFolder,
                    RelayLimits limits, InputBudget& budget, QObject* parent = nullptr,
                    std::optional<quint32> peerAccount = std::nullopt);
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
    // Takes from the input budget what the unfinished request now holds;
    // false when the budget has no room for it.
    bool takeBudget();
    void idleTimedOut();
    void close(bool abort = false);

    QTcpSocket* client_;
    QLocalSocket* server_ = nullptr;
    QTimer* linkTimer_;
    QTimer* unreadTimer_;
    QTimer* idleTimer_;
    QElapsedTimer lastRequest_; // or the last answer
    QTimer* frameTimer_;
    QTimer* createTimer_;
    std::optional<quint32> peerAccount_;
    ClassActivator& activator_;
    InputBudget& budget_;
    qint64 budgetTaken_ = 0;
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
