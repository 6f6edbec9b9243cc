#pragma once

#include "platform/socket/ClassActivator.h"

#include <QObject>
#include <QString>

class QTcpServer;

namespace folio::socket {

// The socket server: accepts client connections on 127.0.0.1 and gives each
// a relay to the class objects its first request names by ProgID (see
// RelayConnection), starting the classes' local servers on demand. Every
// connection is served on this object's thread, without blocking another.
class SocketServer : public QObject {
    Q_OBJECT

public:
    explicit SocketServer(QString runtimeFolder, QObject* parent = nullptr);
    ~SocketServer() override;

    // Listens on 127.0.0.1:port; throws folio::Error when it cannot.
    void listen(quint16 port);
    // Serves a socket that already listens, handed over by whoever started
    // the program (systemd's socket activation); throws folio::Error when it
    // is not a listening socket.
    void listenOn(qintptr descriptor);
    quint16 port() const;
    int connectionCount() const { return connections_; }

private:
    void accept();

    QString folder_;
    QTcpServer* tcp_;
    ClassActivator activator_;
    int connections_ = 0;
};

} // namespace folio::socket
