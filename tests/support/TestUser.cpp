/*
 * Makes the Firebird logins a test works with and writes their passwords to files for the programs
 * it starts. One service user serves the whole process: it is built on the first call that needs
 * it, entered on the server by the first grantServiceRoles and dropped as the process ends. Each
 * TestUser adds a login of its own in its constructor and drops it in its destructor.
 * TestUser::settings() joins the two, connecting as the service user while naming the test user in
 * the session, so grantServiceRoles has to run on the database first.
 */
#include "tests/support/TestUser.h"

#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "tests/support/TestDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <mutex>

namespace folio::test {

namespace {

void run(db::Connection& connection, const QString& sql, const VariantList& values = {}) {
    db::Statement statement(connection, sql);
    statement.execute(values);
}

// Firebird's security database takes one change of its users at a time:
// tests of other programs making theirs at the same moment may hold it
// briefly, and the change is then made again.
void changeUsers(db::Connection& connection, const QString& sql) {
    // Waits 100 ms after the first failure, 200 after the second and so on, 4.5 seconds in total;
    // the tenth failure goes to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            run(connection, sql);
            return;
        } catch (const Error& error) {
            // The message text alone tells a busy security database from a real error, which is
            // thrown at once. If that wording changes, the retries stop working.
            if (attempt == 10 ||
                !error.message().contains(QStringLiteral("em uso por outra estação"))) {
                throw;
            }
            QThread::msleep(100 * attempt);
        }
    }
}

QString uniqueName(const char* stem) {
    static QAtomicInteger<int> counter;
    // Process id, counter and random number together, as in FOLIO_T4242_0_831207. Stems are in
    // capitals because the name goes unquoted into SQL, which Firebird folds to capitals, while
    // FOLIO_USUARIO stores it as given.
    return QStringLiteral("%1%2_%3_%4")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->bounded(1000000));
}

QString newPassword() {
    // Base 36 yields digits and small letters alone, so the password can stand between quotes in
    // CREATE USER without escaping.
    return QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

// The test program's ServerFolio user, dropped with the program.
class ServiceUserOwner {
public:
    ServiceUserOwner() {
        user_.name = uniqueName("FOLIO_S");
        user_.password = newPassword();
        folder_ = QDir::tempPath() + QStringLiteral("/folio-service-") + user_.name;
        QDir().mkpath(folder_);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        user_.passwordFile = folder_ + QStringLiteral("/service.password");
        QFile file(user_.passwordFile);
        // The mode is narrowed while the file is still empty, before the password goes in.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            file.write(user_.password.toUtf8() + '\n') < 0) {
            throw Error(QStringLiteral("cannot write %1").arg(user_.passwordFile));
        }
        file.close();
        // Programs started from here on inherit both names, though the login itself exists only
        // once create() has run.
        qputenv("FOLIO_SERVICE_USER", user_.name.toUtf8());
        qputenv("FOLIO_SERVICE_PASSWORD_FILE", QFile::encodeName(user_.passwordFile));
    }
    ~ServiceUserOwner() {
        if (created_) {
            try {
                // Through the services: every database of the run is gone.
                db::deleteUser(TestDatabase::serverSettings(QStringLiteral("none")), user_.name);
            } catch (const Error&) {
            }
        }
        QFile::remove(user_.passwordFile);
        QDir().rmdir(folder_);
    }
    // Made in the first database that asks, whose SYSDBA connection reaches
    // the server's security database.
    void create(db::Connection& sysdba) {
        // If the creation throws, call_once leaves the flag unset: the next caller tries again,
        // and created_ stays false so that the destructor drops nothing.
        std::call_once(once_, [&] {
            changeUsers(sysdba, QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp "
                                               "GRANT ADMIN ROLE")
                                    .arg(user_.name, user_.password));
            created_ = true;
        });
    }
    const ServiceUser& user() const { return user_; }

private:
    ServiceUser user_;
    QString folder_;
    std::once_flag once_;
    bool created_ = false;
};

ServiceUserOwner& owner() {
    static ServiceUserOwner owner;
    return owner;
}

} // namespace

const ServiceUser& serviceUser() {
    return owner().user();
}

void grantServiceRoles(db::Connection& sysdba) {
    owner().create(sysdba);
    const QString name = serviceUser().name;
    // ADMIN is also a word of Firebird's grammar, as in GRANT ADMIN ROLE above, hence its quotes.
    for (const char* role : {"BALCAO", "ACERVO", "\"ADMIN\"", "LEITOR_WEB"}) {
        run(sysdba, QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(role), name));
    }
}

TestUser::TestUser(const QString& database, const QString& role)
    : sysdba_(TestDatabase::serverSettings(QString())), role_(role) {
    // The caller's string already carries the host, so it replaces the database name that
    // serverSettings made.
    sysdba_.database = database;
    name_ = uniqueName("FOLIO_T");
    password_ = newPassword();
    db::Connection connection(sysdba_);
    changeUsers(
        connection,
        QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(name_, password_));
    if (!role_.isEmpty()) {
        run(connection,
            QStringLiteral("INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) VALUES (?, ?, 'S')"),
            {Variant(name_), Variant(role_)});
    }
}

TestUser::~TestUser() {
    try {
        db::Connection connection(sysdba_);
        // Only the login goes; the row of FOLIO_USUARIO stays until its database is dropped.
        changeUsers(connection, QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(name_));
    } catch (const Error&) {
        // The database is gone already (a fixture that dropped it first):
        // a test user left behind is not worth failing a test over.
    }
}

db::ConnectionSettings TestUser::settings() const {
    db::ConnectionSettings settings = sysdba_;
    settings.userName = serviceUser().name;
    settings.password = serviceUser().password;
    settings.roleName = role_;
    settings.userSession = {{QStringLiteral("FOLIO_USUARIO"), name_}};
    return settings;
}

db::ConnectionSettings TestUser::ownSettings(const QString& role) const {
    db::ConnectionSettings settings = sysdba_;
    settings.userName = name_;
    settings.password = password_;
    settings.roleName = role;
    return settings;
}

void TestUser::logInThrough(QProcessEnvironment& environment, const QString& folder) const {
    // One file per user, rewritten on a second call. It is not removed here, so the folder's owner
    // has to clean it up.
    const QString path = folder + QStringLiteral("/senha-") + name_;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(password_.toUtf8() + '\n') < 0) {
        throw Error(QStringLiteral("cannot write %1").arg(path));
    }
    environment.insert(QStringLiteral("FOLIO_USER"), name_);
    environment.insert(QStringLiteral("FOLIO_PASSWORD_FILE"), path);
}

} // namespace folio::test
