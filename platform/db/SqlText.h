#pragma once

#include <QString>

namespace folio::db {

// Where a string literal, quoted identifier or comment that starts at
// sql[at] ends (one past its last character), or at itself when none starts
// there. Quotes are doubled inside literals and quoted identifiers; a line
// comment ends before its line break; an unterminated one runs to the end.
// The statement readers of this layer use it to look at SQL text outside
// literals and comments only.
qsizetype skipLiteralOrComment(const QString& sql, qsizetype at);

// Whether the piece of sql at [at, end) is a comment (not a literal).
bool isComment(const QString& sql, qsizetype at);

} // namespace folio::db
