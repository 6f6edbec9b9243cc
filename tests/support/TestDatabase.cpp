/*
 * Gives a test its own scratch database on a Firebird server: created under a unique name, filled
 * with the schema and roles, and dropped at the end. The server, folder and login come from the
 * environment, with defaults. The helpers for running SQL all go through the one inspector
 * connection, which also does the final drop.
 */
#include "tests/support/TestDatabase.h"

#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Upgrade.h"
#include "tests/support/TestUser.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QProcessEnvironment>

namespace folio::test {

namespace {

// A variable set to an empty text counts as unset and gives the fallback.
QString env(const char* name, const QString& fallback) {
    QString value = QProcessEnvironment::systemEnvironment().value(QLatin1String(name));
    return value.isEmpty() ? fallback : value;
}

} // namespace

db::ConnectionSettings TestDatabase::serverSettings(const QString& path) {
    db::ConnectionSettings settings;
    settings.database =
        env("FOLIO_TEST_SERVER", QStringLiteral("localhost")) + QLatin1Char(':') + path;
    settings.userName = env("FOLIO_DB_USER", QStringLiteral("sysdba"));
    settings.password = env("FOLIO_DB_PASSWORD", QStringLiteral("quillpond"));
    return settings;
}

// The process id keeps test programs running side by side apart, the time separates runs that
// reuse an id, and the counter separates calls within one millisecond. The first call in process
// 4120 ends in "-0.fdb", the next in "-1.fdb".
QString TestDatabase::scratchPath(const QString& stem) {
    static QAtomicInteger<int> counter;
    QString folder = env("FOLIO_TEST_DB_DIR", QStringLiteral("/var/lib/firebird/3.0/data"));
    return QStringLiteral("%1/%2-%3-%4-%5.fdb")
        .arg(folder, stem)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(counter.fetchAndAddRelaxed(1));
}

TestDatabase::TestDatabase()
    : settings_(serverSettings(scratchPath(QStringLiteral("folio-test")))) {
    // Forced writes are off for speed; a scratch database need not survive a crash. The file must
    // exist before the schema is created through the inspector, and the schema before roles are
    // granted on it.
    db::Connection::createDatabase(settings_, QStringLiteral("WIN1252"), /*forcedWrites=*/false);
    inspector_.setSettings(settings_);
    schema::createSchema(inspector_);
    // ServerFolio's own user holds the desk's roles, as on a site.
    grantServiceRoles(inspector_);
}

TestDatabase::~TestDatabase() {
    try {
        inspector_.close();
        inspector_.dropDatabase();
    } catch (const Error&) {
        // A scratch file left behind is not worth failing a test over.
    }
}

qint64 TestDatabase::exec(const QString& sql, const VariantList& values) {
    db::Statement statement(inspector_, sql);
    return statement.execute(values);
}

// No rows gives an empty Variant. Further rows are read and ignored.
Variant TestDatabase::scalar(const QString& sql, const VariantList& values) {
    QList<VariantList> all = rows(sql, values);
    return all.isEmpty() || all.first().isEmpty() ? Variant() : all.first().first();
}

// Everything is read and the cursor closed before returning, so a caller can run other statements
// while looping over the result.
QList<VariantList> TestDatabase::rows(const QString& sql, const VariantList& values) {
    db::Statement statement(inspector_, sql);
    auto cursor = statement.open(values);
    QList<VariantList> result;
    VariantList row;
    while (cursor->fetch(row)) {
        result.append(row);
    }
    cursor->close();
    return result;
}

} // namespace folio::test
