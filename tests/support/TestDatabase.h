#pragma once

#include "platform/db/Connection.h"
#include "platform/variant/Variant.h"

#include <QString>

namespace folio::test {

// A fresh BIBLIOTECA database for one test fixture, created on the test
// Firebird server with the schema script and every migration, and dropped at
// the end.
//
// The server is FOLIO_TEST_SERVER (default "localhost"), the folder that
// holds the scratch files FOLIO_TEST_DB_DIR (default Firebird's data folder),
// user and password FOLIO_DB_USER and FOLIO_DB_PASSWORD as for the programs.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Settings that reach this database through the server.
    const db::ConnectionSettings& settings() const { return settings_; }
    // The database name as FOLIO_DATABASE would carry it ("host:path").
    const QString& name() const { return settings_.database; }

    // A connection of the test's own, for setting up rows and looking at them.
    db::Connection& inspector() { return inspector_; }
    // Runs a statement with values in its own transaction.
    qint64 exec(const QString& sql, const VariantList& values = {});
    // The first column of the first row, Empty when there is no row.
    Variant scalar(const QString& sql, const VariantList& values = {});
    // Every row.
    QList<VariantList> rows(const QString& sql, const VariantList& values = {});

    static db::ConnectionSettings serverSettings(const QString& path);
    static QString scratchPath(const QString& stem);

private:
    db::ConnectionSettings settings_;
    db::Connection inspector_;
};

} // namespace folio::test
