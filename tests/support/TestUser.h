#pragma once

#include "platform/db/Connection.h"

#include <QProcessEnvironment>
#include <QString>

namespace folio::test {

// A librarian of the test's own on the test server: a Firebird user created
// by SYSDBA with Firebird's own SRP users, its name unique on the machine
// (tests run side by side), holding no right of its own, with one role of
// the desk in one database (its row of FOLIO_USUARIO); dropped at the end,
// also when the test fails.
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
    // The desk role it was made with (empty for none).
    const QString& role() const { return role_; }
    // Nothing any more: the users of the form "Usuários" are managed by
    // ServerFolio's own user on the ADMIN's behalf, and an ADMIN needs no
    // right of Firebird's for it. Kept for the tests that call it.
    void grantUserManagement() const {}
    // Settings that reach the database as a desk's link works for this user:
    // ServerFolio's own user (the test program's, serviceUser()) with this
    // user's role, the audit trail naming this user.
    db::ConnectionSettings settings() const;
    // Settings of this user's own Firebird login, straight to the server
    // with no role: what the librarian's password opens outside the desk.
    db::ConnectionSettings ownSettings(const QString& role = QString()) const;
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

// ServerFolio's own Firebird user for the whole test program: made once, on
// first use, with a unique name and the admin role of the security database
// (it manages the desk's users), its password in a file of mode 0600;
// FOLIO_SERVICE_USER and FOLIO_SERVICE_PASSWORD_FILE of this process (and so
// of the programs it starts) name them. Dropped when the program ends.
struct ServiceUser {
    QString name;
    QString password;
    QString passwordFile;
};
const ServiceUser& serviceUser();
// Grants ServerFolio's user the desk's roles in the database of sysdba (a
// SYSDBA connection), as folio-create-service-user does on a site.
void grantServiceRoles(db::Connection& sysdba);

} // namespace folio::test
