#pragma once

#include "platform/db/Connection.h"

namespace folio::server {

// The checks that keep a deletion from stranding a loan: a person who holds
// a copy, a copy that is out and a book with a copy out are not deleted.
//
// Each runs inside the transaction of the batch being applied, on the
// thread that applies it. It first locks the rows a lending batch locks too
// (the person, the copies), so that a deletion and a loan saved at the same
// moment take turns and the later one sees the earlier one's rows; then it
// throws an Error that says why, when open loan lines (no return date)
// still name the record, or active holds (waiting, or with a copy set aside)
// do, or when loan lines (returned or not) name it at all: the history of
// loans is never lost by a deletion, and such a person is anonymised, such a
// copy or book withdrawn, instead. Ended holds do not stop a deletion.

// The person's loans with a line still open.
void refuseDeletingPersonWithLoans(db::Connection& connection, qint32 person);
// Before a person's data is erased: the person's open lines and active holds.
void refuseErasingPersonHolding(db::Connection& connection, qint32 person);
// The copy's open line.
void refuseDeletingCopyOnLoan(db::Connection& connection, qint32 copy);
// The open lines of any copy of the book.
void refuseDeletingBookWithCopiesOut(db::Connection& connection, qint32 book);

} // namespace folio::server
