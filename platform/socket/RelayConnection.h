#pragma once

#include "platform/com/Frame.h"

#include <QObject>
#include <QUuid>

class QLocalSocket;
class QTcpSocket;

namespace folio::socket {

class ClassActivator;

// One client connection of the socket server. The connection's first
// object is created by ProgID: the class is found in the registry (refused
// unless its "Sockets" value is "1"), its class objects are activated, and a
// local link to them carries the creation. From then on every frame is
// relayed unchanged between the client and that link, so the object ids of
// the link are the client's. When either side closes, so does the other,
// and the server releases every object of the link.
//
// A frame that is empty or above the size limit, or a message that cannot
// be read, closes this connection only.
class RelayConnection : public QObject {
    Q_OBJECT

public:
    RelayConnection(QTcpSocket* client, ClassActivator& activator, QString runtimeFolder,
                    QObject* parent = nullptr);
    ~RelayConnection() override;

signals:
    void closed();

private:
    enum class State { AwaitingCreate, Activating, Creating, Relaying, Closed };

    void readClient();
    void readServer();
    void handleCreate(const QByteArray& message);
    void activated(const QString& error);
    void serverClosed();
    void answerClient(const QByteArray& message);
    void refuse(const QString& error);
    void close();

    QTcpSocket* client_;
    QLocalSocket* server_ = nullptr;
    ClassActivator& activator_;
    QString runtimeFolder_;
    com::FrameReader fromClient_;
    com::FrameReader fromServer_;
    State state_ = State::AwaitingCreate;
    QUuid classId_;
    QString program_;
    QString progId_;
    int attempts_ = 0;
};

} // namespace folio::socket
