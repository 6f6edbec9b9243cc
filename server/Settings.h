#pragma once

#include "platform/db/Connection.h"

namespace folio::server {

// The database settings of ServerFolio's connection: the shipped defaults,
// overridden by FOLIO_DATABASE, FOLIO_DB_USER and FOLIO_DB_PASSWORD. The
// password is handed to Firebird only; it is never logged or shown.
db::ConnectionSettings connectionSettings();

} // namespace folio::server
