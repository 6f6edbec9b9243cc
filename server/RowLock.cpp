#include "server/RowLock.h"

#include "platform/variant/Error.h"

namespace folio::server {

namespace {

// Firebird's answers when a row this transaction waited for was changed by
// another one that committed meanwhile.
constexpr qint64 FbDeadlock = 335544336;
constexpr qint64 FbUpdateConflict = 335544451;
// How often a lock is asked again after such an answer.
constexpr int LockAttempts = 5;

} // namespace

QList<VariantList> rowsOf(db::SqlDataset& statement) {
    QList<VariantList> rows;
    statement.close();
    try {
        statement.open();
        while (statement.next()) {
            rows.append(statement.currentRow());
        }
    } catch (...) {
        statement.close();
        throw;
    }
    statement.close();
    return rows;
}

QList<VariantList> lockedRows(db::SqlDataset& statement) {
    for (int attempt = 1;; ++attempt) {
        try {
            return rowsOf(statement);
        } catch (const Error& error) {
            const bool conflict = error.code() == FbDeadlock || error.code() == FbUpdateConflict;
            if (!conflict || attempt == LockAttempts) {
                throw;
            }
        }
    }
}

} // namespace folio::server
