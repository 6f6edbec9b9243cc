#pragma once

#include "platform/socket/SocketConnection.h"
#include "tests/support/Helpers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace folio::test {

// A desk of its own for one test: a registry file, a runtime folder and a
// free port, the real ServerFolio registered there and the real socket
// server. Every program it runs gets these through its environment, with
// FOLIO_DATABASE; the password stays in the environment the tests run in.
class RemoteDesk {
public:
    static QString serverProgram();
    static QString socketServerProgram();

    explicit RemoteDesk(const QString& database);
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

    // A socket connection to this desk's socket server.
    std::unique_ptr<socket::SocketConnection>
    connection(const QString& progId = QStringLiteral("ServerFolio.RDMPrincipal")) const;

private:
    void prepare(QProcess& process) const;

    QTemporaryDir folder_;
    int descriptorLimit_ = 0;
    quint16 port_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> socketServer_;
    std::unique_ptr<QProcess> byHand_;
};

} // namespace folio::test
