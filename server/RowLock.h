#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/variant/Variant.h"

#include <QList>

namespace folio::server {

// Reads rows under a lock inside the transaction active on the statement's
// connection, so that two batches touching the same rows take turns: the
// later one waits for the earlier one to end and then sees what it stored.
// Used from the thread that applies the batch; holds no state of its own.

// The locks the batches take on a person (parameter IDPESSOA) and on a copy
// (IDLIVRO_ITEM): a deletion of the row waits for the batch, or the batch
// for the deletion, and two batches touching one row take turns. One text
// each, so that every module waits on the same rows the same way.
inline const QString LockPersonRow = QStringLiteral(
    "SELECT PESSOA.IDPESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA WITH LOCK");
inline const QString LockCopyRow =
    QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM "
                   "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM WITH LOCK");

// Runs statement, a SELECT ... WITH LOCK over one table, and returns its
// rows. When a row it waited for was changed by a transaction that has
// committed meanwhile (Firebird answers with an update conflict or a
// deadlock), it asks again, up to a few times, and then sees the committed
// rows; a row deleted meanwhile is no longer among them.
QList<VariantList> lockedRows(db::SqlDataset& statement);

// Runs statement and returns its rows, closing it on every path.
QList<VariantList> rowsOf(db::SqlDataset& statement);

} // namespace folio::server
