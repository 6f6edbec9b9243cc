/*
 * Creates a benchmark's database, fills in its schema and drops it at the end. An empty host
 * chooses the embedded engine and a file in a temporary folder; any other host gives a path on
 * that server. The choice is made once, in the private constructor that the public one and
 * onServer() both lead to, and is later read back from whether folder_ exists. One connection
 * serves the schema, exec(), scalar() and the final drop. An Environment has to outlive the
 * databases, since its end shuts down the Firebird client they use.
 */
#include "bench/ScratchDatabase.h"

#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Upgrade.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <firebird/Interface.h>

#include <cstdio>

namespace folio::bench {

namespace {

// Unset and empty are treated alike, so an empty FOLIO_BENCH_SERVER also means the embedded
// engine.
QString env(const char* name, const QString& fallback = {}) {
    QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString serverHost() {
    return env("FOLIO_BENCH_SERVER");
}

} // namespace

ScratchDatabase::Environment::Environment() {
    if (!serverHost().isEmpty()) {
        return;
    }
    lockFolder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/folio-bench-lock-XXXXXX"));
    if (!lockFolder_->isValid()) {
        throw Error(QStringLiteral("Cannot create a lock folder for the embedded engine: %1")
                        .arg(lockFolder_->errorString()));
    }
    // The folder must exist and be valid by now, because the engine is pointed at it for the rest
    // of the process.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder_->path()));
}

ScratchDatabase::Environment::~Environment() {
    // Let the engine close its lock files before their folder goes.
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    Firebird::IProvider* dispatcher = master->getDispatcher();
    // Errors are collected in the wrapper's status instead of being thrown, so none leaves this
    // destructor. lockFolder_ is a member and is removed only after this body has finished.
    dispatcher->shutdown(&wrapper, 0, fb_shutrsn_app_stopped);
    dispatcher->release();
    status->dispose();
}

// Only the exact text 0 turns forced writes off; "false" or "no" leaves them on.
bool ScratchDatabase::configuredForcedWrites() {
    return env("FOLIO_BENCH_FORCED_WRITES", QStringLiteral("1")) != QLatin1String("0");
}

std::unique_ptr<ScratchDatabase> ScratchDatabase::onServer(const QString& stem, bool forcedWrites) {
    const QString host = serverHost();
    // An empty host would choose the embedded file, so localhost takes its place. The constructor
    // called is private, which std::make_unique could not reach.
    return std::unique_ptr<ScratchDatabase>(new ScratchDatabase(
        stem, forcedWrites, host.isEmpty() ? QStringLiteral("localhost") : host));
}

ScratchDatabase::ScratchDatabase(const QString& stem, bool forcedWrites)
    : ScratchDatabase(stem, forcedWrites, serverHost()) {}

ScratchDatabase::ScratchDatabase(const QString& stem, bool forcedWrites, const QString& host)
    : host_(host), forcedWrites_(forcedWrites) {
    // Shared by all stems and safe across threads: in process 4711 the first database is
    // folio-bench-4711-0.fdb, and the next one ends in -1.fdb whatever its stem.
    static QAtomicInteger<int> counter;
    const QString file = QStringLiteral("%1-%2-%3.fdb")
                             .arg(stem)
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1));
    if (host.isEmpty()) {
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/folio-bench-XXXXXX"));
        if (!folder_->isValid()) {
            throw Error(QStringLiteral("Cannot create a folder for the scratch database: %1")
                            .arg(folder_->errorString()));
        }
        settings_.database = folder_->filePath(file);
    } else {
        const QString folder =
            env("FOLIO_BENCH_DB_DIR", QStringLiteral("/var/lib/firebird/3.0/data"));
        // This folder is on the server's machine, so it is neither checked nor created here.
        settings_.database = host + QLatin1Char(':') + folder + QLatin1Char('/') + file;
    }
    settings_.userName = env("FOLIO_DB_USER", QStringLiteral("sysdba"));
    settings_.password = env("FOLIO_DB_PASSWORD", QStringLiteral("quillpond"));

    // Stands outside the try block because a failed creation leaves no database to drop.
    db::Connection::createDatabase(settings_, QStringLiteral("WIN1252"), forcedWrites);
    connection_.setSettings(settings_);
    // The destructor does not run for an object whose constructor throws, so the database has to
    // be dropped here. A failure of that drop is swallowed, and the last throw passes on the error
    // that started it.
    try {
        schema::createSchema(connection_);
        // A plain path falls back to a server when the embedded engine cannot
        // open the file; figures taken that way would not be what they say.
        Variant protocol = scalar(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
        // Firebird gives NULL as the protocol of an embedded attachment, and a name such as TCPv4
        // for one through a server.
        if (host.isEmpty() && !protocol.isBlank()) {
            throw Error(QStringLiteral("The scratch database was reached through a server (%1), "
                                       "not the embedded engine")
                            .arg(protocol.toString().trimmed()));
        }
        // Creating the schema opened the connection; closing it lets another process open an
        // embedded file.
        connection_.close();
    } catch (const Error&) {
        try {
            connection_.dropDatabase();
        } catch (const Error&) {
        }
        throw;
    }
}

// An exception that left a destructor could end the program, so a failed drop is reported with the
// path, by which the leftover can be found.
ScratchDatabase::~ScratchDatabase() {
    try {
        connection_.close();
        connection_.dropDatabase();
    } catch (const Error& error) {
        std::fprintf(stderr, "folio-bench: the scratch database %s was not dropped: %s\n",
                     qPrintable(settings_.database), qPrintable(error.message()));
    }
}

// For example "server localhost, forced writes off".
QString ScratchDatabase::engine() const {
    const QString engine =
        isOnServer() ? QStringLiteral("server ") + host_ : QStringLiteral("embedded");
    return forcedWrites_ ? engine : engine + QStringLiteral(", forced writes off");
}

bool ScratchDatabase::isOnServer() const {
    // folder_ is created only for an embedded file, so its absence marks a database on a server.
    return folder_ == nullptr;
}

qint64 ScratchDatabase::exec(const QString& sql, const VariantList& values) {
    db::Statement statement(connection_, sql);
    return statement.execute(values);
}

Variant ScratchDatabase::scalar(const QString& sql, const VariantList& values) {
    db::Statement statement(connection_, sql);
    auto cursor = statement.open(values);
    VariantList row;
    Variant value;
    // Only the first row is fetched, however many the query finds. Without a row or a column,
    // value stays as constructed.
    if (cursor->fetch(row) && !row.isEmpty()) {
        value = row.first();
    }
    cursor->close();
    return value;
}

} // namespace folio::bench
