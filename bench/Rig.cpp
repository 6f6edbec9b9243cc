/*
 * Runs the real server programs in a private environment and hands out client connections to them.
 * The constructor picks a port, builds one set of environment variables, registers ServerFolio and
 * only then starts the socket server, returning once that server accepts connections. Registry and
 * runtime folder both lie inside the rig's temporary folder, so the destructor has to stop the
 * programs before the members go. Connections are configured here but left unopened.
 */
#include "bench/Rig.h"

#include "bench/BenchEcho.h"

#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/Registry.h"
#include "platform/variant/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace folio::bench {

namespace {

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. The
// limit is checked only between polls, so a slow condition can overrun it by its own duration.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

} // namespace

QString Rig::besideThisProgram(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

Rig::Rig(const db::ConnectionSettings& settings) {
    if (DeskUser::needed(settings.database)) {
        user_ = std::make_unique<DeskUser>(settings);
    }
    // Listening on port 0 makes the system choose a free port. The number must be read before
    // close, after which serverPort answers 0, and the probe must close so that the socket server
    // can bind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    environment_ = QProcessEnvironment::systemEnvironment();
    // The memory benchmarks recognise their ServerFolio by the FOLIO_RUNTIME_DIR entry of its
    // environment, so that value must stay exactly runtimeFolder().
    environment_.insert(QStringLiteral("FOLIO_REGISTRY"), registryPath());
    environment_.insert(QStringLiteral("FOLIO_RUNTIME_DIR"), runtimeFolder());
    environment_.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(port_));
    // The benchmark's desks all come from 127.0.0.1, standing for desks on
    // as many PCs: up to 256 of them at once.
    environment_.insert(QStringLiteral("FOLIO_SOCKET_PEER_LIMIT"), QString::number(MaxDesks));
    environment_.insert(QStringLiteral("FOLIO_LINK_LIMIT"), QString::number(MaxDesks));
    // All of them may be logging in at the same moment.
    environment_.insert(QStringLiteral("FOLIO_LOGIN_PENDING_LIMIT"), QString::number(MaxDesks));
    environment_.insert(QStringLiteral("FOLIO_DATABASE"), settings.database);
    environment_.insert(QStringLiteral("FOLIO_DB_USER"), settings.userName);
    environment_.insert(QStringLiteral("FOLIO_DB_PASSWORD"), settings.password);
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess registration;
    registration.setProcessEnvironment(environment_);
    registration.start(besideThisProgram(QStringLiteral("ServerFolio")),
                       {QStringLiteral("-regserver")});
    if (!registration.waitForFinished(30000) || registration.exitStatus() != QProcess::NormalExit ||
        registration.exitCode() != 0) {
        throw Error(QStringLiteral("ServerFolio -regserver failed"));
    }
    socketServer_.setProcessEnvironment(environment_);
    socketServer_.setProcessChannelMode(QProcess::ForwardedChannels);
    socketServer_.start(besideThisProgram(QStringLiteral("folio-socket-server")), {});
    // The wait also ends when QProcess reports the program as not running, so true alone does not
    // prove a listener; hence the second look at the state below.
    const bool listening = waitFor([&] {
        QTcpSocket connection;
        connection.connectToHost(QHostAddress::LocalHost, port_);
        return connection.waitForConnected(100) || socketServer_.state() == QProcess::NotRunning;
    });
    if (!listening || socketServer_.state() == QProcess::NotRunning) {
        throw Error(QStringLiteral("the socket server does not listen"));
    }
}

Rig::~Rig() {
    // Their links gone, the programs started on demand end by themselves
    // and withdraw their classes; the folder goes after that.
    socketServer_.kill();
    socketServer_.waitForFinished(5000);
    waitUntilWithdrawn(5000);
}

// Sockets are listed only under QDir::System, so both filters are needed. A folder that does not
// exist lists as empty too and answers true at once.
bool Rig::waitUntilWithdrawn(int timeoutMs) const {
    return waitFor(
        [&] { return QDir(runtimeFolder()).entryList(QDir::System | QDir::Files).isEmpty(); },
        timeoutMs);
}

std::unique_ptr<socket::SocketConnection> Rig::connection() const {
    auto connection = std::make_unique<socket::SocketConnection>();
    connection->ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
    connection->Port = port_;
    // The callback keeps a bare pointer to the rig's DeskUser, so a connection must not open after
    // its rig is destroyed.
    if (const DeskUser* user = user_.get()) {
        connection->onOpened = [user](socket::SocketConnection& opened) {
            opened.invokeByName(QStringLiteral("Entrar"), 1,
                                {Variant(user->name()), Variant(user->password())});
        };
    }
    return connection;
}

// Lookup goes from EchoProgId to the class id, and from the class id's key to the program to
// start. roundtrip calls this before it asks for the echo.
void Rig::registerEcho() const {
    com::Registry registry(registryPath());
    const QString key = QStringLiteral("CLSID\\") + com::guidText(EchoClassId);
    registry.setValue(key, QString(), QStringLiteral("Bare echo"));
    registry.setValue(key, QStringLiteral("Sockets"), QStringLiteral("1"));
    registry.setValue(
        key + QStringLiteral("\\LocalServer32"), QString(),
        com::ComServer::localServerValue(besideThisProgram(QStringLiteral("folio-bench-echo"))));
    registry.setValue(EchoProgId + QStringLiteral("\\Clsid"), QString(),
                      com::guidText(EchoClassId));
}

} // namespace folio::bench
