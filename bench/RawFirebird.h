#pragma once

// Baselines written straight against Firebird's OO API, with none of our
// layers in between: what a careful program does to get the same work done.
// They run on an attachment that our own connection holds, so that both sides
// of a comparison share it.
//
// Every function turns a Firebird failure into folio::Error.

#include <QByteArray>

namespace Firebird {
class IAttachment;
}

namespace folio::bench::raw {

// The transaction our connection starts for a read committed descriptor:
// read/write, read committed with record versions, waiting on locks.
QByteArray readCommittedTpb();

// Starts a transaction, runs sql (prepared and executed in one call; a select
// of one BIGINT column, such as a GEN_ID), commits, and answers the value.
qint64 selectInt64InTransaction(Firebird::IAttachment* attachment, const char* sql);

// Starts a transaction, opens a cursor on sql (prepared by the same call) and
// fetches every row into the message buffer, where the values are left;
// closes the cursor, commits and answers the number of rows.
int fetchAllInTransaction(Firebird::IAttachment* attachment, const char* sql);

} // namespace folio::bench::raw
