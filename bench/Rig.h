#pragma once

#include "bench/DeskUser.h"
#include "platform/db/Connection.h"
#include "platform/socket/SocketConnection.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace folio::bench {

// One desk PC's programs: a registry, runtime folder and port of its own,
// ServerFolio registered there and the socket server running, which starts
// ServerFolio on demand. The programs get the database of settings through
// FOLIO_DATABASE, FOLIO_DB_USER and FOLIO_DB_PASSWORD (in their environment,
// never on a command line). Throws folio::Error when a program fails to start.
class Rig {
public:
    // The most desks the benchmarks connect to one rig at once.
    static constexpr int MaxDesks = 256;

    explicit Rig(const db::ConnectionSettings& settings);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    QString registryPath() const { return folder_.filePath(QStringLiteral("registry.json")); }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    quint16 port() const { return port_; }
    // The librarian the desks log in as; null where they do not log in.
    const DeskUser* user() const { return user_.get(); }

    // A new socket connection to ServerFolio.RDMPrincipal through this
    // rig's socket server; it opens on first use, and logs in as the rig's
    // librarian where the database is reached through a Firebird server.
    std::unique_ptr<socket::SocketConnection> connection() const;

    // Waits until no program of this rig announces classes any more (one
    // started on demand ends once its last desk went); false after timeoutMs.
    bool waitUntilWithdrawn(int timeoutMs) const;

    // The echo's class, with folio-bench-echo as its local server.
    void registerEcho() const;

    // A program that lives beside folio-bench.
    static QString besideThisProgram(const QString& name);

private:
    std::unique_ptr<DeskUser> user_;
    QTemporaryDir folder_;
    quint16 port_ = 0;
    QProcessEnvironment environment_;
    QProcess socketServer_;
};

} // namespace folio::bench
