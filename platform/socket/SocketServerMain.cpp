// folio-socket-server: the socket server of the lending desk. Listens on
// 127.0.0.1, port 211 or FOLIO_SOCKET_PORT, reads the registry of
// FOLIO_REGISTRY and finds announced class objects in FOLIO_RUNTIME_DIR.
// Started by systemd's socket activation, it serves the socket it is handed
// instead of binding a port of its own.
#include "platform/com/LocalServer.h"
#include "platform/socket/SocketPort.h"
#include "platform/socket/SocketServer.h"
#include "platform/variant/Error.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The listening socket systemd hands over (LISTEN_PID is this process,
// LISTEN_FDS counts the sockets from descriptor 3 on), or -1 when the program
// was started otherwise. The variables are removed so that the servers this
// one starts do not take them as theirs, and the socket is not inherited by
// them.
int passedListeningSocket() {
    constexpr int firstPassedDescriptor = 3;
    const char* pid = std::getenv("LISTEN_PID");
    const char* count = std::getenv("LISTEN_FDS");
    const bool passed = pid != nullptr && count != nullptr &&
                        std::strtol(pid, nullptr, 10) == long(getpid()) &&
                        std::strtol(count, nullptr, 10) >= 1;
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!passed) {
        return -1;
    }
    fcntl(firstPassedDescriptor, F_SETFD, FD_CLOEXEC);
    return firstPassedDescriptor;
}

} // namespace

// When the program is stopped, the system closes its connections, and the
// servers behind them release the objects of each.

int main(int argc, char* argv[]) {
    const int passedSocket = passedListeningSocket();
    QCoreApplication application(argc, argv);
    try {
        folio::socket::SocketServer server(folio::com::LocalServer::runtimeDirectory());
        if (passedSocket >= 0) {
            server.listenOn(passedSocket);
        } else {
            server.listen(folio::socket::socketPort());
        }
        return application.exec();
    } catch (const folio::Error& error) {
        std::fprintf(stderr, "folio-socket-server: %s\n",
                     error.message().toLocal8Bit().constData());
        return 1;
    }
}
