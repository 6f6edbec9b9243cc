#pragma once

#include "platform/db/Connection.h"
#include "schema/Migrations.h"

#include <QList>

namespace folio::schema {

// The versions recorded in FOLIO_VERSAO, in order; none when the database
// has no such table yet.
QList<int> appliedVersions(db::Connection& connection);

// Applies to the database each migration of the list that FOLIO_VERSAO does
// not record, in order, and records it. Stops at the first failure, with
// Firebird's reason; the migrations applied before it stay recorded.
// Answers how many were applied.
int upgradeDatabase(db::Connection& connection, const QList<Migration>& list = migrations());

// Makes an empty database a whole BIBLIOTECA: the schema script, then every
// migration.
void createSchema(db::Connection& connection);

} // namespace folio::schema
