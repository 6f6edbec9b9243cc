#pragma once

#include "platform/db/Connection.h"

namespace folio::server {

// The database settings of ServerFolio's connection: the shipped defaults,
// overridden by FOLIO_DATABASE, FOLIO_DB_USER, FOLIO_DB_PASSWORD and
// FOLIO_LOCK_TIMEOUT (seconds a transaction waits for a row another one
// holds; default 10, 0 waits without end). The password is handed to
// Firebird only; it is never logged or shown. Throws folio::Error for a
// setting it cannot read.
db::ConnectionSettings connectionSettings();

} // namespace folio::server
