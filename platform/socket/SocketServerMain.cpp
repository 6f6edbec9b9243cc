// folio-socket-server: the socket server of the lending desk. Listens on
// 127.0.0.1, port 211 or FOLIO_SOCKET_PORT, reads the registry of
// FOLIO_REGISTRY and finds announced class objects in FOLIO_RUNTIME_DIR.
// Started by systemd's socket activation, it serves the socket it is handed
// instead of binding a port of its own. It starts only the ServerFolio
// installed beside it, whatever program a registry entry names.
#include "platform/com/LocalServer.h"
#include "platform/socket/SocketPort.h"
#include "platform/socket/SocketServer.h"
#include "platform/variant/Error.h"
#include "platform/variant/NoCoreDumps.h"
#include "platform/variant/ProgramOptions.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr const char* Usage =
    "Usage: folio-socket-server [--help]\n"
    "\n"
    "The socket server of the lending desk: listens on 127.0.0.1, creates the\n"
    "module a desk names by ProgID (starting ServerFolio when needed) and relays\n"
    "its calls. It runs until it is stopped.\n"
    "\n"
    "Settings (environment):\n"
    "  FOLIO_SOCKET_PORT            the port to listen on (default 211; 0: a free\n"
    "                               port, written to the standard output)\n"
    "  FOLIO_REGISTRY               the registry file of the object model\n"
    "                               (default ~/.config/folio/registry.json)\n"
    "  FOLIO_RUNTIME_DIR            where servers announce their classes\n"
    "                               (default folio in the user's runtime folder)\n"
    "  FOLIO_SOCKET_UNREAD_LIMIT    bytes of answers a desk may leave unread before\n"
    "                               its further requests wait (default 16777216)\n"
    "  FOLIO_SOCKET_UNREAD_TIMEOUT  seconds a desk may stay above that before its\n"
    "                               connection is closed (default 10)\n"
    "  FOLIO_SOCKET_PEER_LIMIT      connections of one local account at once; a\n"
    "                               further one is refused (default 64)\n"
    "  FOLIO_SOCKET_INPUT_BUDGET    bytes of unfinished requests of all connections\n"
    "                               together; a request that would pass it closes its\n"
    "                               connection (default 67108864)\n"
    "  FOLIO_IDLE_TIMEOUT           seconds a connection may send no request before\n"
    "                               it is closed (default 28800: 8 hours)\n"
    "  FOLIO_FRAME_TIMEOUT          seconds a request may take to arrive whole before\n"
    "                               its connection is closed (default 30)\n"
    "  FOLIO_LOGIN_TIMEOUT          seconds a connection may take to create its\n"
    "                               object before it is closed (default 30)\n"
    "\n"
    "It starts only the ServerFolio in its own folder, and refuses a registry or\n"
    "runtime folder that another user may write.\n";

// The exit status when the command line says the program ends at once
// (--help, or an option it does not know), nothing when it serves.
std::optional<int> parseOptions(int argc, char* argv[]) {
    return folio::optionsEndTheProgram(argc, argv, "folio-socket-server", Usage);
}

// The listening socket systemd hands over (LISTEN_PID is this process,
// LISTEN_FDS counts the sockets from descriptor 3 on), or -1 when the program
// was started otherwise. The variables are removed so that the servers this
// one starts do not take them as theirs, and the socket is not inherited by
// them.
// The local servers it may start: ServerFolio, installed beside it, and the
// benchmarks' bare echo, which only a build tree holds.
QStringList localServers() {
    const QString folder = QCoreApplication::applicationDirPath();
    return {folder + QStringLiteral("/ServerFolio"), folder + QStringLiteral("/folio-bench-echo")};
}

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
    if (const std::optional<int> status = parseOptions(argc, argv)) {
        return *status;
    }
    folio::forbidCoreDumps();
    const int passedSocket = passedListeningSocket();
    // The servers it starts need no database password (the desks log in
    // with their own), so none is handed on to them.
    unsetenv("FOLIO_DB_PASSWORD");
    // Qt's GLib event loop wakes itself through its eventfd whenever a
    // socket notifier is switched on or off, which every buffered write does
    // twice; the plain Unix loop does not, so a relayed message costs its
    // read and its write and no wake-ups. Chosen for this program only: the
    // variable is not passed on to the servers it starts.
    const bool plainLoopAsked = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (plainLoopAsked) {
        qputenv("QT_NO_GLIB", "1");
    }
    QCoreApplication application(argc, argv);
    if (plainLoopAsked) {
        qunsetenv("QT_NO_GLIB");
    }
    try {
        folio::socket::SocketServer server(folio::com::LocalServer::runtimeDirectory(),
                                           localServers(),
                                           folio::socket::SocketServer::limitsFromEnvironment());
        if (passedSocket >= 0) {
            server.listenOn(passedSocket);
        } else {
            const quint16 asked = folio::socket::socketServerPort();
            server.listen(asked);
            if (asked == 0) {
                // Whoever started it (a test) learns the port the system gave.
                std::fprintf(stdout, "folio-socket-server: listening on 127.0.0.1 port %u\n",
                             unsigned(server.port()));
                std::fflush(stdout);
            }
        }
        return application.exec();
    } catch (const folio::Error& error) {
        std::fprintf(stderr, "folio-socket-server: %s\n",
                     error.message().toLocal8Bit().constData());
        return 1;
    }
}
