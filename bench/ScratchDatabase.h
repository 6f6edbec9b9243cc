#pragma once

#include "platform/db/Connection.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace folio::bench {

// A fresh, empty BIBLIOTECA for one benchmark: created with the schema script
// when constructed, dropped when destroyed.
//
// By default it is a file in a temporary folder of its own, opened with
// Firebird's embedded engine: no server is needed and nothing outside the
// folder is touched. With FOLIO_BENCH_SERVER set (for example "localhost")
// it is created on that Firebird server instead, in the folder
// FOLIO_BENCH_DB_DIR (default Firebird's data folder), with FOLIO_DB_USER and
// FOLIO_DB_PASSWORD as for the programs.
//
// Forced writes are on, as on the desk's own database, so that a commit costs
// what it costs there; FOLIO_BENCH_FORCED_WRITES=0 turns them off, which
// leaves the cost of our own layers more visible.
//
// Create an Environment before the first one (see below).
class ScratchDatabase {
public:
    // Sets up the process for scratch databases and undoes it at the end. For
    // the embedded engine it points FIREBIRD_LOCK at a private temporary
    // folder, so that any user (root, or one outside the group firebird) can
    // run the benchmarks without sharing the system's lock folder; the engine
    // reads it once, so this must exist before the first Firebird call. At
    // the end it shuts the client library down, then removes the folder.
    class Environment {
    public:
        Environment();
        ~Environment();
        Environment(const Environment&) = delete;
        Environment& operator=(const Environment&) = delete;

    private:
        std::unique_ptr<QTemporaryDir> lockFolder_;
    };

    // Throws folio::Error when the database cannot be created.
    explicit ScratchDatabase(const QString& stem = QStringLiteral("folio-bench"),
                             bool forcedWrites = configuredForcedWrites());
    // Forced writes as FOLIO_BENCH_FORCED_WRITES asks: on unless it is "0".
    static bool configuredForcedWrites();
    // A scratch database that two processes can open at once: on the
    // Firebird server of FOLIO_BENCH_SERVER, or at localhost when the
    // benchmarks run on the embedded engine.
    static std::unique_ptr<ScratchDatabase> onServer(const QString& stem, bool forcedWrites);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // Settings that reach this database: hand them to a window or to a
    // program (as FOLIO_DATABASE, FOLIO_DB_USER, FOLIO_DB_PASSWORD).
    const db::ConnectionSettings& settings() const { return settings_; }
    // "embedded" or "server <host>", with ", forced writes off" when they are.
    QString engine() const;
    bool isOnServer() const;

    // A connection of the benchmark's own for filling tables; it opens on use.
    // Close it before another process must open an embedded database (the
    // embedded engine lets one process at a time hold a file).
    db::Connection& connection() { return connection_; }
    // Runs one statement with bound values in a transaction of its own.
    qint64 exec(const QString& sql, const VariantList& values = {});
    // The first column of the first row, Empty when there is no row.
    Variant scalar(const QString& sql, const VariantList& values = {});

private:
    ScratchDatabase(const QString& stem, bool forcedWrites, const QString& host);

    std::unique_ptr<QTemporaryDir> folder_; // holds the embedded database file
    db::ConnectionSettings settings_;
    QString host_;
    bool forcedWrites_ = true;
    db::Connection connection_;
};

} // namespace folio::bench
