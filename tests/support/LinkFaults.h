#pragma once

// Faults of the database link for tests, made only on the test's own
// attachments of its own scratch database.

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "tests/support/TestDatabase.h"

namespace folio::test {

// The first column of the first row statement answers.
inline Variant firstValue(db::Statement& statement) {
    auto cursor = statement.open({});
    VariantList row;
    cursor->fetch(row);
    cursor->close();
    return row.value(0);
}

// The id of connection's attachment on the server, read through it (opening it).
inline qint64 attachmentId(db::Connection& connection) {
    db::Statement statement(connection,
                            QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    return firstValue(statement).toInt64();
}

// Deletes connection's attachment from the server through the database's
// inspector, as an administrator would: connection learns of it at its next
// call. Answers the id of the attachment that was cut.
inline qint64 cutLink(TestDatabase& database, db::Connection& connection) {
    const qint64 id = attachmentId(connection);
    database.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"), {id});
    return id;
}

// Holds a lock on the rows that statement changes, from a transaction of the
// inspector that stays active until the holder goes.
class RowLockHolder {
public:
    RowLockHolder(TestDatabase& database, const QString& statement, const VariantList& values = {})
        : connection_(database.inspector()) {
        connection_.startTransaction(Desc);
        db::Statement(connection_, statement).execute(values);
    }
    ~RowLockHolder() { release(); }
    RowLockHolder(const RowLockHolder&) = delete;
    RowLockHolder& operator=(const RowLockHolder&) = delete;

    // Ends the holding transaction, undoing its change.
    void release() {
        if (connection_.isActive(Desc.id)) {
            connection_.rollback(Desc);
        }
    }

private:
    static constexpr db::TransactionDesc Desc{77};
    db::Connection& connection_;
};

} // namespace folio::test
