/*
 * Creates a throwaway database user, optionally with a role, and removes it again on destruction.
 * The administrator's settings are kept for the object's whole life, and each administrative step
 * opens a short connection of its own with them. Tests then log in as the user, either through the
 * settings or by handing a child process an environment and a password file.
 */
#include "tests/support/TestUser.h"

#include <QFile>

#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "tests/support/TestDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>

namespace folio::test {

namespace {

void run(db::Connection& connection, const QString& sql) {
    db::Statement statement(connection, sql);
    statement.execute({});
}

// Firebird folds unquoted names to upper case; the quotes make it match the role exactly as
// spelled.
QString quotedRole(const QString& role) {
    return QLatin1Char('"') + role + QLatin1Char('"');
}

} // namespace

// The user and password come from the server settings made for an empty path; the database is then
// replaced by the given one, which already carries its host.
TestUser::TestUser(const QString& database, const QString& role)
    : sysdba_(TestDatabase::serverSettings(QString())), role_(role) {
    static QAtomicInteger<int> counter;
    sysdba_.database = database;
    // Users belong to the server, not to one database, so the name combines process id, counter
    // and a random number to keep parallel or earlier runs from colliding.
    name_ = QStringLiteral("FOLIO_T%1_%2_%3")
                .arg(QCoreApplication::applicationPid())
                .arg(counter.fetchAndAddRelaxed(1))
                .arg(QRandomGenerator::global()->bounded(1000000));
    // Base 36 yields only digits and lower case letters, so no quote can end the SQL literal below
    // early.
    password_ = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    db::Connection connection(sysdba_);
    run(connection,
        QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(name_, password_));
    if (!role_.isEmpty()) {
        run(connection, QStringLiteral("GRANT %1 TO %2").arg(quotedRole(role_), name_));
    }
}

TestUser::~TestUser() {
    try {
        db::Connection connection(sysdba_);
        if (!role_.isEmpty()) {
            run(connection, QStringLiteral("REVOKE %1 FROM %2").arg(quotedRole(role_), name_));
        }
        run(connection, QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(name_));
    } catch (const Error&) {
        // The database is gone already (a fixture that dropped it first):
        // a test user left behind is not worth failing a test over.
    }
}

// Two grants are needed: the first lets the user manage accounts in the security database, the
// second gives the administrator role in this database.
void TestUser::grantUserManagement() const {
    db::Connection connection(sysdba_);
    run(connection, QStringLiteral("ALTER USER %1 GRANT ADMIN ROLE").arg(name_));
    run(connection, QStringLiteral("GRANT RDB$ADMIN TO %1").arg(name_));
}

// Starts from the administrator's settings to keep the same database, then replaces the user,
// password and role.
db::ConnectionSettings TestUser::settings() const {
    db::ConnectionSettings settings = sysdba_;
    settings.userName = name_;
    settings.password = password_;
    settings.roleName = role_;
    return settings;
}

// The environment carries the path of the file, not the password itself. The folder must exist and
// remain until the started program has read it.
void TestUser::logInThrough(QProcessEnvironment& environment, const QString& folder) const {
    const QString path = folder + QStringLiteral("/senha-") + name_;
    QFile file(path);
    // The checks run left to right, so access is narrowed to the owner before the password is
    // written. The file is closed, and its buffer flushed, on return.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(password_.toUtf8() + '\n') < 0) {
        throw Error(QStringLiteral("cannot write %1").arg(path));
    }
    environment.insert(QStringLiteral("FOLIO_USER"), name_);
    environment.insert(QStringLiteral("FOLIO_PASSWORD_FILE"), path);
}

} // namespace folio::test
