#pragma once

#include <QString>

namespace folio::schema {

// The text of schema/biblioteca.sql: the objects of the BIBLIOTECA database.
QString schemaScript();

} // namespace folio::schema
