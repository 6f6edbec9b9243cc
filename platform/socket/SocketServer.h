#pragma once

#include "platform/socket/ClassActivator.h"
#include "platform/socket/RelayConnection.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;

namespace folio::socket {

// The socket server: accepts client connections on 127.0.0.1 and gives each
// a relay to the class objects its first request names by ProgID (see
// RelayConnection), starting the classes' local servers on demand. Every
// connection is served on this object's thread; nothing waits on a socket
// or a process, so no connection holds up another.
class SocketServer : public QObject {
    Q_OBJECT

public:
    // localServers: the only programs it starts (see ClassActivator).
    SocketServer(QString runtimeFolder, QStringList localServers, RelayLimits limits = {},
                 QObject* parent = nullptr);
    ~SocketServer() override;

    // The limits of FOLIO_SOCKET_UNREAD_LIMIT (bytes) and
    // FOLIO_SOCKET_UNREAD_TIMEOUT (seconds), the defaults where unset.
    // Throws folio::Error for a value that is not a positive whole number.
    static RelayLimits limitsFromEnvironment();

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
    RelayLimits limits_;
    QTcpServer* tcp_;
    ClassActivator activator_;
    int connections_ = 0;
};

} // namespace folio::socket
