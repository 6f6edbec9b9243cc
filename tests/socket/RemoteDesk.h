#pragma once

#include "platform/socket/SocketConnection.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestUser.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace folio::test {

// A desk of its own for one test: a registry file, a runtime folder and a
// free port, the real ServerFolio registered there and the real socket
// server. Every program it runs gets these through its environment, with
// FOLIO_DATABASE. On a database of the Firebird server, ServerFolio serves a
// link only once it has logged in: the desk then has a test user of its own
// (role ADMIN unless told otherwise), and its connections log in as it.
class RemoteDesk {
public:
    static QString serverProgram();
    static QString socketServerProgram();

    explicit RemoteDesk(const QString& database, const QString& role = QStringLiteral("ADMIN"));
    ~RemoteDesk();
    RemoteDesk(const RemoteDesk&) = delete;
    RemoteDesk& operator=(const RemoteDesk&) = delete;

    QProcessEnvironment environment() const { return environment_; }
    // A setting for every program started from now on.
    void setSetting(const QString& name, const QString& value) { environment_.insert(name, value); }
    // The descriptors each program started from now on may open (its soft
    // and hard RLIMIT_NOFILE, set in the child before it runs); 0 leaves the
    // test's own. A ServerFolio the socket server starts inherits its limit.
    void setDescriptorLimit(int limit) { descriptorLimit_ = limit; }
    QString registryPath() const { return folder_.filePath(QStringLiteral("registry.json")); }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    QString path(const QString& name) const { return folder_.filePath(name); }
    quint16 port() const { return port_; }

    // Runs program with the switch and answers its exit code.
    int runServer(const QString& program, const QString& switchText) const;
    // Registers ServerFolio; the test fails when it cannot.
    void registerServer() const;

    // Starts the socket server and waits until it listens.
    void startSocketServer();
    // The socket server's process id, 0 when it does not run.
    qint64 socketServerProcess() const;
    void stopSocketServer();
    // Starts ServerFolio without a switch and waits until its classes are announced.
    QProcess& startServerByHand();

    // The ServerFolio processes that serve this desk, started by hand or on demand.
    QList<qint64> serverProcesses() const;
    bool waitForServers(int count, int timeoutMs = 15000) const;

    // A socket connection to this desk's socket server; it logs in as the
    // desk's user at every opening, where there is one.
    std::unique_ptr<socket::SocketConnection>
    connection(const QString& progId = QStringLiteral("ServerFolio.RDMPrincipal")) const;
    // The desk's user; null on the embedded engine.
    const TestUser* user() const { return user_.get(); }
    // Logs connection in as user (Entrar), as a desk's login does.
    static void logIn(socket::SocketConnection& connection, const TestUser& user);

private:
    std::unique_ptr<TestUser> user_;
    void prepare(QProcess& process) const;

    QTemporaryDir folder_;
    int descriptorLimit_ = 0;
    quint16 port_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> socketServer_;
    std::unique_ptr<QProcess> byHand_;
};

} // namespace folio::test
