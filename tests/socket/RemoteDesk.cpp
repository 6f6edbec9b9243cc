/*
 * Runs the real programs as child processes that share one environment, built in the constructor,
 * and finds the ServerFolio processes again through that environment. A test registers ServerFolio
 * first, then starts the socket server, then opens what connection() returns; the socket server
 * starts ServerFolio on demand. Waits poll for an observable sign, such as a port that accepts or
 * a process listed in /proc, rather than sleeping for a fixed time. The destructor undoes all this
 * from the socket server down and fails the test when a ServerFolio survives.
 */
#include "tests/socket/RemoteDesk.h"

#include "platform/com/LocalServer.h"
#include "server/ServerFolio_TLB.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace folio::test {

namespace {

// Listening on port 0 makes the system pick an unused port. The probe closes on return, which
// leaves the number for the socket server to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A process may end between being listed and being read; its file then gives an empty array, which
// matches nothing.
QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString RemoteDesk::serverProgram() {
    return QStringLiteral(FOLIO_SERVER_PROGRAM);
}

QString RemoteDesk::socketServerProgram() {
    return QStringLiteral(FOLIO_SOCKET_SERVER_PROGRAM);
}

RemoteDesk::RemoteDesk(const QString& database, const QString& role) : port_(freePort()) {
    // A colon marks a server database: "localhost:/tmp/a.fdb" gets a test user, "/tmp/a.fdb" none.
    // Without one, connection() installs no login.
    if (database.contains(QLatin1Char(':'))) {
        user_ = std::make_unique<TestUser>(database, role);
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("FOLIO_REGISTRY"), registryPath());
    environment_.insert(QStringLiteral("FOLIO_RUNTIME_DIR"), runtimeFolder());
    environment_.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(port_));
    environment_.insert(QStringLiteral("FOLIO_DATABASE"), database);
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

// The socket server goes first because its links keep the servers started on demand alive; waiting
// for those before it has stopped would only run into the timeout.
RemoteDesk::~RemoteDesk() {
    stopSocketServer();
    if (byHand_) {
        // Closing its window is how a server started by hand ends; the
        // Firebird client keeps a termination signal from ending it.
        byHand_->kill();
        byHand_->waitForFinished(10000);
    }
    // Servers started on demand end once the socket server's links are gone;
    // one that does not is stopped here, by its id, so that the next test
    // starts clean.
    if (!waitForServers(0)) {
        // A gtest ASSERT cannot be used in a destructor; this records the failure and lets the
        // killing below go on.
        ADD_FAILURE() << "a ServerFolio of this desk did not end";
        for (qint64 pid : serverProcesses()) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

int RemoteDesk::runServer(const QString& program, const QString& switchText) const {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {switchText});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void RemoteDesk::registerServer() const {
    // A failed ASSERT leaves only this method: the calling test carries on, with the failure
    // recorded.
    ASSERT_EQ(runServer(serverProgram(), QStringLiteral("-regserver")), 0);
}

void RemoteDesk::prepare(QProcess& process) const {
    process.setProcessEnvironment(environment_);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (descriptorLimit_ > 0) {
        // Copied into the lambda, which runs in the child between fork and exec, so the test
        // process keeps its own limit.
        const rlim_t limit = rlim_t(descriptorLimit_);
        process.setChildProcessModifier([limit] {
            const rlimit limits{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &limits);
        });
    }
}

qint64 RemoteDesk::socketServerProcess() const {
    return socketServer_ && socketServer_->state() == QProcess::Running ? socketServer_->processId()
                                                                        : 0;
}

void RemoteDesk::startSocketServer() {
    socketServer_ = std::make_unique<QProcess>();
    prepare(*socketServer_);
    socketServer_->start(socketServerProgram(), {});
    ASSERT_TRUE(socketServer_->waitForStarted(10000));
    // The wait also ends when the process dies, so that a failed start is reported at once. That
    // is why the state is checked again below.
    const bool listening = waitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        return probe.waitForConnected(200) || socketServer_->state() != QProcess::Running;
    });
    ASSERT_TRUE(listening && socketServer_->state() == QProcess::Running)
        << "the socket server does not listen";
}

// May be called when nothing runs, as the destructor does after a test that stopped the server
// itself. Termination comes first, and killing only after ten seconds without an end.
void RemoteDesk::stopSocketServer() {
    if (!socketServer_) {
        return;
    }
    socketServer_->terminate();
    if (!socketServer_->waitForFinished(10000)) {
        socketServer_->kill();
        socketServer_->waitForFinished(5000);
    }
    socketServer_.reset();
}

QProcess& RemoteDesk::startServerByHand() {
    byHand_ = std::make_unique<QProcess>();
    prepare(*byHand_);
    byHand_->start(serverProgram(), {});
    const QString announcement =
        com::LocalServer::classObjectPath(runtimeFolder(), server::CLASS_RDMPrincipal);
    // EXPECT, since ASSERT needs a function that returns void and this one returns the process.
    EXPECT_TRUE(waitFor([&] {
        QLocalSocket probe;
        probe.connectToServer(announcement);
        return probe.waitForConnected(200);
    })) << "ServerFolio did not announce its classes";
    return *byHand_;
}

QList<qint64> RemoteDesk::serverProcesses() const {
    // The exe link in /proc holds the resolved path, so a build folder reached through a symbolic
    // link would otherwise never compare equal.
    const QString program = QFileInfo(serverProgram()).canonicalFilePath();
    // The runtime folder is unique to the desk, which keeps the servers of tests running at the
    // same time out of the list.
    const QByteArray marker = "FOLIO_RUNTIME_DIR=" + runtimeFolder().toLocal8Bit();
    QList<qint64> found;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        // A process that ended and waits to be reaped has no program any more.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (exe != program) {
            continue;
        }
        // The entries are separated by NUL and compared whole, so a folder ending in "/run" does
        // not match one ending in "/run2".
        const QList<QByteArray> variables =
            fileContents(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        if (variables.contains(marker)) {
            found.append(pid);
        }
    }
    return found;
}

// Waits for exactly count processes, so it serves for a start (1) and for an end (0); false means
// the time ran out.
bool RemoteDesk::waitForServers(int count, int timeoutMs) const {
    return waitFor([&] { return serverProcesses().size() == count; }, timeoutMs);
}

std::unique_ptr<socket::SocketConnection> RemoteDesk::connection(const QString& progId) const {
    auto connection = std::make_unique<socket::SocketConnection>();
    connection->ServerName = progId;
    connection->Port = port_;
    if (user_ && progId == QLatin1String("ServerFolio.RDMPrincipal")) {
        // The lambda keeps a plain pointer to the desk's user, so the desk must outlive every
        // opening of this connection.
        const TestUser* user = user_.get();
        connection->onOpened = [user](socket::SocketConnection& opened) { logIn(opened, *user); };
    }
    return connection;
}

void RemoteDesk::logIn(socket::SocketConnection& connection, const TestUser& user) {
    connection.invokeByName(QStringLiteral("Entrar"), 1,
                            {Variant(user.name()), Variant(user.password())});
}

} // namespace folio::test
