#pragma once

#include <QList>
#include <QString>

namespace folio::schema {

// A change of the schema made after its first release: a script of
// schema/migrations, named NNN-name.sql, whose number is its version. Every
// database gets each migration once, in the order of the versions: a new one
// right after the schema script, an existing one when it is upgraded
// (scripts/create-database.sh, which the set-up runs). A migration only adds
// to the schema; it never drops what holds the library's data. The table
// FOLIO_VERSAO, made by migration 0, records the versions a database has.
struct Migration {
    int version = 0;
    QString name;
    QString script;
};

// Every migration, in the order of the versions.
QList<Migration> migrations();

} // namespace folio::schema
