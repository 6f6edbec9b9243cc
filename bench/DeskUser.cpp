/*
 * Sets up a desk login and a service login on a Firebird server through the administrator's
 * attachment, and takes both away again. The constructor writes the service password to disk,
 * creates the users and their rights, then exports the service login through the environment, so
 * it has to run before the processes that read those variables start. The destructor drops the
 * users and then the files.
 */
#include "bench/DeskUser.h"

#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace folio::bench {

namespace {

void run(db::Connection& connection, const QString& sql, const VariantList& values = {}) {
    db::Statement(connection, sql).execute(values);
}

// The stem is upper case because the name goes unquoted into CREATE USER, where Firebird folds it,
// but as a plain value into FOLIO_USUARIO. Process 4242 drawing 17 gives FOLIO_BENCH_4242_17.
QString newName(const char* stem) {
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->bounded(1000000));
}

// Base 36 yields only digits and letters, so the password fits between SQL quotes unescaped.
QString newPassword() {
    return QStringLiteral("b%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

} // namespace

DeskUser::DeskUser(const db::ConnectionSettings& administrator) : administrator_(administrator) {
    name_ = newName("FOLIO_BENCH");
    password_ = newPassword();
    service_ = newName("FOLIO_BENCHS");
    const QString servicePassword = newPassword();
    folder_ = QDir::tempPath() + QStringLiteral("/folio-bench-") + service_;
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder_ + QStringLiteral("/service.password");
    QFile file(path);
    // Permissions are narrowed before the password is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(servicePassword.toUtf8() + '\n') < 0) {
        throw Error(QStringLiteral("cannot write %1").arg(path));
    }
    file.close();
    db::Connection connection(administrator_);
    run(connection,
        QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(name_, password_));
    run(connection, QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp GRANT ADMIN ROLE")
                        .arg(service_, servicePassword));
    for (const char* role : {"BALCAO", "ACERVO", "\"ADMIN\""}) {
        run(connection, QStringLiteral("GRANT %1 TO %2").arg(QLatin1String(role), service_));
    }
    run(connection,
        QStringLiteral(
            "INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) VALUES (?, 'ADMIN', 'S')"),
        {Variant(name_)});
    // The ServerFolio processes of the run inherit them.
    qputenv("FOLIO_SERVICE_USER", service_.toUtf8());
    qputenv("FOLIO_SERVICE_PASSWORD_FILE", QFile::encodeName(path));
}

DeskUser::~DeskUser() {
    // Through the services: the scratch database may be gone already.
    for (const QString& user : {name_, service_}) {
        // Caught per user, so a failure on the first still lets the second be dropped and nothing
        // thrown here leaves the destructor.
        try {
            db::deleteUser(administrator_, user);
        } catch (const Error&) {
            // Dropped with the next run's, or by hand.
        }
    }
    QFile::remove(folder_ + QStringLiteral("/service.password"));
    // Removes only an empty folder, hence after the file.
    QDir().rmdir(folder_);
}

} // namespace folio::bench
