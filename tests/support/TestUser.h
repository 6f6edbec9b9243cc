#pragma once

#include "platform/db/Connection.h"

#include <QProcessEnvironment>
#include <QString>

namespace folio::test {

// A Firebird user of the test's own on the test server, with one role of
// the desk in one database: created by SYSDBA with Firebird's own SRP
// users, its name unique on the machine (tests run side by side), and
// dropped at the end, also when the test fails.
class TestUser {
public:
    // database: "host:path", as FOLIO_DATABASE carries it; role: "BALCAO",
    // "ACERVO", "ADMIN", or empty for a user with no role of the desk.
    TestUser(const QString& database, const QString& role);
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    const QString& name() const { return name_; }
    const QString& password() const { return password_; }
    // Lets the user manage Firebird's users as the form "Usuários" does: the
    // admin role of the security database and RDB$ADMIN in the database.
    void grantUserManagement() const;
    // Settings that reach the database as this user with its role.
    db::ConnectionSettings settings() const;
    // Lets a command-line ClientFolio started with environment log in as
    // this user: FOLIO_USER, and FOLIO_PASSWORD_FILE naming a file of the
    // password (mode 0600) written in folder.
    void logInThrough(QProcessEnvironment& environment, const QString& folder) const;

private:
    db::ConnectionSettings sysdba_;
    QString role_;
    QString name_;
    QString password_;
};

} // namespace folio::test
