/*
 * Brings a database up to a list of migrations by comparing the list with the versions the
 * database has recorded. appliedVersions reads that record, upgradeDatabase runs what is missing
 * from it, and createSchema goes through the same path once the base script has run.
 */
#include "schema/Upgrade.h"

#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "schema/SchemaScript.h"

namespace folio::schema {

QList<int> appliedVersions(db::Connection& connection) {
    QList<int> versions;
    VariantList row;
    // The catalogue is asked first because a SELECT on a missing table is an error in Firebird,
    // not an empty result. Unquoted names are stored there in upper case, hence the spelling of
    // the literal.
    db::Statement table(connection, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                                   "WHERE RDB$RELATION_NAME = 'FOLIO_VERSAO'"));
    auto found = table.open({});
    bool exists = found->fetch(row) && row.value(0).toInt() > 0;
    found->close();
    if (!exists) {
        return versions;
    }
    db::Statement recorded(connection,
                           QStringLiteral("SELECT VERSAO FROM FOLIO_VERSAO ORDER BY VERSAO"));
    auto cursor = recorded.open({});
    while (cursor->fetch(row)) {
        versions.append(row.value(0).toInt());
    }
    cursor->close();
    return versions;
}

int upgradeDatabase(db::Connection& connection, const QList<Migration>& list) {
    const QList<int> applied = appliedVersions(connection);
    int count = 0;
    for (const Migration& migration : list) {
        if (applied.contains(migration.version)) {
            continue;
        }
        db::runScript(connection, migration.script);
        // Recorded only after its script: a script that throws leaves no row, so the next upgrade
        // tries it again. Migration 0 also needs this order, since its script makes the table that
        // receives its row.
        db::Statement record(
            connection, QStringLiteral("INSERT INTO FOLIO_VERSAO (VERSAO, NOME) VALUES (?, ?)"));
        record.execute({Variant(migration.version), Variant(migration.name)});
        ++count;
    }
    return count;
}

void createSchema(db::Connection& connection) {
    db::runScript(connection, schemaScript());
    upgradeDatabase(connection);
}

} // namespace folio::schema
