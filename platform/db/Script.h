#pragma once

#include "platform/db/Connection.h"

#include <QStringList>

namespace folio::db {

// Splits an SQL script into its statements at each ';' that stands outside
// literals, quoted identifiers and comments. Blank statements are dropped.
// As in isql, "SET TERM X ;" makes X the terminator from there on (for
// triggers and procedures, whose bodies hold ';'), until another SET TERM.
QStringList splitScript(const QString& script);

// Runs every statement of script, each in a short transaction of its own, as
// an isql session with automatic DDL commits does. Stops at the first failure.
void runScript(Connection& connection, const QString& script);

} // namespace folio::db
