// folio-socket-server: the socket server of the lending desk. Listens on
// 127.0.0.1, port 211 or FOLIO_SOCKET_PORT, reads the registry of
// FOLIO_REGISTRY and finds announced class objects in FOLIO_RUNTIME_DIR.
#include "platform/com/LocalServer.h"
#include "platform/socket/SocketPort.h"
#include "platform/socket/SocketServer.h"
#include "platform/variant/Error.h"

#include <QCoreApplication>

#include <cstdio>

// When the program is stopped, the system closes its connections, and the
// servers behind them release the objects of each.

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        folio::socket::SocketServer server(folio::com::LocalServer::runtimeDirectory());
        server.listen(folio::socket::socketPort());
        return application.exec();
    } catch (const folio::Error& error) {
        std::fprintf(stderr, "folio-socket-server: %s\n",
                     error.message().toLocal8Bit().constData());
        return 1;
    }
}
