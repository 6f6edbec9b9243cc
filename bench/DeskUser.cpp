/*
 * Gives a run a Firebird login that lives as long as its DeskUser object. The administrator's
 * settings are kept because the destructor opens a second connection to undo what the constructor
 * did.
 */
#include "bench/DeskUser.h"

#include "platform/db/Statement.h"
#include "platform/variant/Error.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace folio::bench {

namespace {

void run(db::Connection& connection, const QString& sql) {
    db::Statement(connection, sql).execute({});
}

} // namespace

DeskUser::DeskUser(const db::ConnectionSettings& administrator) : administrator_(administrator) {
    // Process id and random number keep runs side by side from colliding.
    name_ = QStringLiteral("FOLIO_BENCH_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->bounded(1000000));
    password_ = QStringLiteral("b%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    db::Connection connection(administrator_);
    // The values go into the statement text itself; base 36 keeps quotes out of the password.
    run(connection,
        QStringLiteral("CREATE USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(name_, password_));
    run(connection, QStringLiteral("GRANT \"ADMIN\" TO %1").arg(name_));
}

DeskUser::~DeskUser() {
    // An exception leaving a destructor would end the program.
    try {
        db::Connection connection(administrator_);
        run(connection, QStringLiteral("REVOKE \"ADMIN\" FROM %1").arg(name_));
        run(connection, QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(name_));
    } catch (const Error&) {
        // The scratch database is gone already; the user is dropped with
        // the next run's, or by hand.
    }
}

} // namespace folio::bench
