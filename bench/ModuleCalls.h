#pragma once

// The calls a desk makes on the modules, as a client makes them, shared by
// the benchmarks that time them in process and over the socket server.

#include "platform/data/DataPacket.h"
#include "platform/provider/AppServer.h"

#include <QByteArray>
#include <QDate>

namespace folio::bench {

// Days since 1858-11-17, as Firebird stores a date.
int firebirdDate(const QDate& date);

// The field definitions of a provider's packet, fetched with no records.
data::FieldDefs fieldsOf(provider::IAppServer& module, const char* provider);

// Saves a change log through AS_ApplyUpdates with MaxErrors 0, as a client
// does; a refused batch throws folio::Error with the server's reason.
void save(provider::IAppServer& module, const char* provider, const QByteArray& delta);

// The change log of a new loan to person (1 unless said), dated today, of
// the copies firstCopy, firstCopy + 1, ... (lines of them), due in 14 days;
// fields are those of dspEmprestimo.
QByteArray newLoan(const data::FieldDefs& fields, int firstCopy, int lines, int person = 1);

// The parameters of dspLivro that open the book with the given key.
Variant bookParams(int book);

// Opens a book as the book form does (AS_GetRecords of dspLivro by its key)
// and answers the packet's bytes; throws when no book came.
QByteArray openBook(provider::IAppServer& module, const Variant& params);

} // namespace folio::bench
