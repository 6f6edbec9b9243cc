#pragma once

#include "platform/db/SqlDataset.h"

#include <QString>

namespace folio::server {

// The longest search text: the length of the name columns searched
// (VARCHAR(100)); no name or key is longer.
inline constexpr qsizetype LongestSearchText = 100;

// Throws folio::Error, in Portuguese, when a search text from a desk is
// longer than LongestSearchText, before anything is built of it.
void checkSearchText(const QString& text);

// The text as an SQL string literal: between single quotes, each single
// quote inside doubled. Used only where a name search compares with LIKE;
// a text longer than LongestSearchText is refused (checkSearchText).
QString quotedLiteral(const QString& text);

// A key typed by the user: the text without leading and trailing blanks (and
// control characters), as a 32-bit integer. Anything else is an error that
// names the text; a text longer than LongestSearchText is refused first
// (checkSearchText).
qint32 keyFromText(const QString& text);

// Sets dataset's statement to sql, whose one parameter paramName takes the
// key of text. The text is converted first, so a bad key leaves the
// statement in force as it was.
void setKeySearch(db::SqlDataset& dataset, const QString& sql, const QString& paramName,
                  const QString& text);

// Sets dataset's statement to a listing of a register by key: sql selects
// FIRST schema::ListingPage rows whose key is greater than its one
// parameter :DEPOIS, in the order of the key; listedAfter is the last key
// the desk already shows.
void setListing(db::SqlDataset& dataset, const QString& sql, qint32 listedAfter);

// "SELECT FIRST <ListingPage> " followed by columns: the beginning of every
// listing statement.
QString listingSelect(const QString& columns);

} // namespace folio::server
