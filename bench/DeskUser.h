#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace folio::bench {

// The librarian the benchmarks' desks log in as where ServerFolio reaches
// the database through a Firebird server (which then serves a link nothing
// before its login): a Firebird user of the run's own with the desk role
// ADMIN, and ServerFolio's own user for the run (holding the desk's roles,
// its password in a file of mode 0600, named to the run's programs by
// FOLIO_SERVICE_USER and FOLIO_SERVICE_PASSWORD_FILE), created by the
// administrator of settings and dropped at the end.
class DeskUser {
public:
    explicit DeskUser(const db::ConnectionSettings& administrator);
    ~DeskUser();
    DeskUser(const DeskUser&) = delete;
    DeskUser& operator=(const DeskUser&) = delete;

    const QString& name() const { return name_; }
    const QString& password() const { return password_; }

    // Whether a desk on database ("host:path") logs in.
    static bool needed(const QString& database) { return database.contains(QLatin1Char(':')); }

private:
    db::ConnectionSettings administrator_;
    QString name_;
    QString password_;
    QString service_;
    QString folder_;
};

} // namespace folio::bench
