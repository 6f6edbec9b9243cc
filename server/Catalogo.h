#pragma once

// The book's catalogue on the server: the searches of its columns and the
// rules a saved book's catalogue keeps. Holds no state; used on the thread of
// the link that asks.

#include "platform/db/Connection.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DeltaDataSet.h"
#include "schema/Contract.h"

#include <QStringList>

namespace folio::server {

// The longest word LIVRO_PALAVRA keeps (longer ones are kept cut), and the
// most words one search takes.
inline constexpr qsizetype LongestWord = 40;
inline constexpr qsizetype MostSearchWords = 8;

// The words of text as LIVRO_PALAVRA holds them: the runs of characters
// between blanks, control characters and punctuation, each cut to
// LongestWord characters, each once, in their order.
QStringList catalogueWords(const QString& text);

// Sets dataset's statement to the book search of option (Autor, Isbn,
// Assunto or Palavra) for text, which reaches it only as bound parameters
// (the columns IDLIVRO and LIVRO, as the other book searches). A text the
// option cannot search (a wrong ISBN, no word, too many words, too long) is
// an Error in Portuguese, and the statement in force stays.
void setCatalogueSearch(db::SqlDataset& dataset, schema::LivroPesquisa option, const QString& text);

// The rules of a book's catalogue, for an inserted or modified book of a
// batch, before it is written: the ISBN becomes its 13 digits (an ISBN-10,
// hyphens and blanks are taken; a blank one becomes Null) and is refused
// when its check digit is wrong or another book has it; ANO must be a year
// the database takes. Each refusal is an Error that names the field and the
// value. Runs its look-up in the batch's transaction on connection.
void checkCatalogue(db::Connection& connection, provider::DeltaDataSet& delta,
                    data::UpdateKind kind);

} // namespace folio::server
