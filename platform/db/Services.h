#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace folio::db {

// Firebird's user management through its services API: the password travels
// in the services' own parameter block, never in the text of a statement (a
// trace of the server's statements shows none of it).
//
// administrator names the server (its database, "host:path" or an embedded
// path: the server is the part before the colon) and the user that manages
// users there, which needs the admin role of the server's security database;
// it attaches with the role RDB$ADMIN. Each call attaches, does its one action
// and detaches. Throws folio::Error with Firebird's text on failure (a user
// that exists already, one that does not, a refused administrator).
void addUser(const ConnectionSettings& administrator, const QString& user, const QString& password);
void changePassword(const ConnectionSettings& administrator, const QString& user,
                    const QString& password);
void deleteUser(const ConnectionSettings& administrator, const QString& user);

} // namespace folio::db
