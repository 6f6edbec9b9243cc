#pragma once

#include "platform/socket/ClassActivator.h"
#include "platform/socket/InputBudget.h"
#include "platform/socket/RelayConnection.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTcpServer;
class QTimer;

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

    // The limits of FOLIO_SOCKET_UNREAD_LIMIT (bytes),
    // FOLIO_SOCKET_UNREAD_TIMEOUT (seconds), FOLIO_SOCKET_PEER_LIMIT
    // (connections per local account, or per address where the account is
    // not known), FOLIO_SOCKET_INPUT_BUDGET (bytes), FOLIO_IDLE_TIMEOUT,
    // FOLIO_FRAME_TIMEOUT and FOLIO_LOGIN_TIMEOUT (seconds), the defaults
    // where unset. Throws folio::Error for a value that is not a positive
    // whole number in its range.
    static RelayLimits limitsFromEnvironment();

    // Listens on 127.0.0.1:port; throws folio::Error when it cannot.
    void listen(quint16 port);
    // Serves a socket that already listens, handed over by whoever started
    // the program (systemd's socket activation); throws folio::Error when it
    // is not a listening socket.
    void listenOn(qintptr descriptor);
    quint16 port() const;
    int connectionCount() const { return connections_; }
    // Whether it has stopped accepting for want of descriptors.
    bool isHoldingBack() const { return holdingBack_; }
    const InputBudget& inputBudget() const { return budget_; }

private:
    // Takes the sockets' own accepting over from the TCP server.
    void startAccepting();
    void accept();
    void take(int descriptor);
    void holdBack();
    void lookAgain();

    QString folder_;
    RelayLimits limits_;
    QTcpServer* tcp_;
    QSocketNotifier* incoming_ = nullptr;
    QTimer* again_;
    ClassActivator activator_;
    InputBudget budget_;
    QHash<QString, int> peers_; // by account ("uid N"), else by address
    int refusing_ = 0;          // refused connections waiting for their answer
    int connections_ = 0;
    bool holdingBack_ = false;
};

} // namespace folio::socket
