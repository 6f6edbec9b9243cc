/*
 * Builds the queries that find books by author, subject, ISBN or word, and vets the ISBN and year
 * of a book being inserted or modified. The search side only sets a dataset's statement and
 * parameters; opening it is left to the caller. Both sides pass an ISBN through schema::readIsbn,
 * so a search compares the same digits form that the check puts in the record. Unacceptable input
 * is refused by throwing an Error with a message in Portuguese. Nothing is kept between calls
 * except the statement a dataset already holds.
 */
#include "server/Catalogo.h"

#include "platform/variant/Error.h"
#include "schema/Isbn.h"
#include "schema/KeyFormat.h"
#include "server/RowLock.h"
#include "server/Search.h"

namespace folio::server {

using data::FieldType;
using data::UpdateKind;
using schema::LivroPesquisa;

namespace {

// What LIVRO_PALAVRAS splits words at, besides blanks and control characters:
// punctuation, curly quotes, dashes, guillemets, the middle dot and the
// no-break blank.
const QString Separators = QStringLiteral(",.;:!?()[]{}\"'/\\-+*=<>|#@$%&_~^`") + QChar(0x2018) +
                           QChar(0x2019) + QChar(0x201C) + QChar(0x201D) + QChar(0x2013) +
                           QChar(0x2014) + QChar(0x00AB) + QChar(0x00BB) + QChar(0x00B7) +
                           QChar(0x00A0);

bool separates(QChar c) {
    return c.unicode() <= ' ' || (c.unicode() >= 0x7F && c.unicode() < 0xA0) ||
           Separators.contains(c);
}

// Ends right after FROM, with its blank, so each search appends its own source; whichever one is
// used, the result has the same two columns.
const QString Columns = QStringLiteral("SELECT LIVRO.IDLIVRO, LIVRO.LIVRO FROM ");

// The books one of whose names in column (several kept as "A; B") begins
// with the text: the column's beginning, or the beginning after a "; ".
QString oneOfSearch(const QString& column) {
    // Both places marked %1 take the column name, which comes from fixed literals; the reader's
    // text travels only in the parameters. Searching "Eco" finds "Eco, Umberto" through INICIO and
    // "Calvino, Italo; Eco, Umberto" through SEGUINTE, whose value is "; Eco".
    return Columns + QStringLiteral("LIVRO WHERE LIVRO.%1 STARTING WITH :INICIO OR LIVRO.%1 "
                                    "CONTAINING :SEGUINTE")
                         .arg(column);
}

// A search of the same statement as the one in force keeps it prepared: only
// its parameters change.
void setStatement(db::SqlDataset& dataset, const QString& sql) {
    if (dataset.commandText() == sql) {
        // Closed so that the next opening runs with the new parameter values instead of keeping
        // the rows of the previous search.
        dataset.close();
    } else {
        dataset.setCommandText(sql);
    }
}

void setText(db::SqlDataset& dataset, const QString& name, const QString& value) {
    data::Param& param = dataset.paramByName(name);
    param.type = FieldType::String;
    param.value = Variant(value);
}

QString keyText(qint32 key) {
    return schema::keyText(key);
}

} // namespace

// Splits text into its distinct words, in order of first appearance and in their first spelling:
// "O nome da rosa, o filme" gives O, nome, da, rosa, filme. Text made only of separators gives an
// empty list.
QStringList catalogueWords(const QString& text) {
    QStringList words;
    QString word;
    auto keep = [&] {
        // Two separators in a row, such as a comma and a blank, arrive here with no word between
        // them.
        if (!word.isEmpty()) {
            // Cut before the duplicate test, so two long words that agree in their first
            // LongestWord characters count as one.
            const QString kept = word.left(LongestWord);
            if (!words.contains(kept, Qt::CaseInsensitive)) {
                words.append(kept);
            }
            word.clear();
        }
    };
    for (QChar c : text) {
        if (separates(c)) {
            keep();
        } else {
            word.append(c);
        }
    }
    // The last word has no separator after it to close it.
    keep();
    return words;
}

// Sets dataset up for the search chosen by option. Text that fails a check throws before
// setStatement is reached, leaving the earlier statement and parameters as they were. Codigo and
// Livro leave the dataset untouched.
void setCatalogueSearch(db::SqlDataset& dataset, LivroPesquisa option, const QString& text) {
    checkSearchText(text);
    const QString trimmed = text.trimmed();
    switch (option) {
    case LivroPesquisa::Autor:
    case LivroPesquisa::Assunto:
        setStatement(dataset,
                     oneOfSearch(option == LivroPesquisa::Autor ? QStringLiteral("AUTOR")
                                                                : QStringLiteral("ASSUNTO")));
        setText(dataset, QStringLiteral("INICIO"), trimmed);
        setText(dataset, QStringLiteral("SEGUINTE"), QStringLiteral("; ") + trimmed);
        return;
    case LivroPesquisa::Isbn: {
        const schema::Isbn isbn = schema::readIsbn(trimmed);
        if (!isbn.valid()) {
            throw Error(isbn.error);
        }
        setStatement(dataset, Columns + QStringLiteral("LIVRO WHERE LIVRO.ISBN = :ISBN"));
        setText(dataset, QStringLiteral("ISBN"), isbn.digits);
        return;
    }
    case LivroPesquisa::Palavra: {
        QStringList words = catalogueWords(trimmed);
        if (words.isEmpty()) {
            throw Error(QStringLiteral("O texto \"%1\" não tem nenhuma palavra para a pesquisa "
                                       "por palavra")
                            .arg(trimmed));
        }
        if (words.size() > MostSearchWords) {
            throw Error(QStringLiteral("A pesquisa por palavra aceita no máximo %1 palavras; o "
                                       "texto tem %2")
                            .arg(MostSearchWords)
                            .arg(words.size()));
        }
        // The longest word is likely the rarest: its books are found through
        // the index, and each of the others is checked among their words.
        std::stable_sort(words.begin(), words.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        // DISTINCT keeps a book to one row when several of its words begin with P1. Only the
        // number of words shapes the statement, so another search with as many words finds it
        // still prepared.
        QString sql = Columns + QStringLiteral("(SELECT DISTINCT P.IDLIVRO FROM LIVRO_PALAVRA P "
                                               "WHERE P.PALAVRA STARTING WITH :P1) W JOIN "
                                               "LIVRO ON LIVRO.IDLIVRO = W.IDLIVRO");
        // Words from the second on become conditions: "nome da rosa" sorts to nome, rosa, da,
        // giving P1 = nome, then WHERE EXISTS for P2 = rosa and AND EXISTS for P3 = da. Each is a
        // prefix test on its own, so one word of a book may satisfy two of them.
        for (qsizetype i = 1; i < words.size(); ++i) {
            sql += QStringLiteral("%1 EXISTS (SELECT 1 FROM LIVRO_PALAVRA P%2 WHERE "
                                  "P%2.IDLIVRO = LIVRO.IDLIVRO AND P%2.PALAVRA STARTING WITH :P%2)")
                       .arg(i == 1 ? QStringLiteral(" WHERE") : QStringLiteral(" AND"))
                       .arg(i + 1);
        }
        setStatement(dataset, sql);
        for (qsizetype i = 0; i < words.size(); ++i) {
            setText(dataset, QStringLiteral("P%1").arg(i + 1), words[i]);
        }
        return;
    }
    case LivroPesquisa::Codigo:
    case LivroPesquisa::Livro:
        break;
    }
}

// Checks a book's record and may rewrite its ISBN in delta, so it has to run before the record's
// values are used for writing. A blank ISBN or year, or one the modification leaves alone, is not
// checked.
void checkCatalogue(db::Connection& connection, provider::DeltaDataSet& delta, UpdateKind kind) {
    if (kind == UpdateKind::Delete) {
        return;
    }
    // The value the record writes, or none when a modification leaves it.
    auto written = [&](const QString& name, Variant& value) {
        const int index = delta.indexOf(name);
        if (index < 0) {
            return false;
        }
        value = kind == UpdateKind::Insert ? delta.value(index) : delta.newValue(index);
        return !value.isBlank();
    };

    Variant isbnValue;
    if (written(QStringLiteral("ISBN"), isbnValue)) {
        const int index = delta.indexOf(QStringLiteral("ISBN"));
        const schema::Isbn isbn = schema::readIsbn(isbnValue.toString());
        if (!isbn.error.isEmpty()) {
            throw Error(isbn.error);
        }
        // No error and yet not valid means the text held no ISBN at all: the field becomes null,
        // not an empty or punctuated text.
        if (!isbn.valid()) {
            delta.setNewValue(index, Variant::null());
        } else {
            if (isbn.digits != isbnValue.toString()) {
                delta.setNewValue(index, Variant(isbn.digits));
            }
            // A modified book must not collide with itself, so its stored key is left out of the
            // query below; an insert has no row to leave out and passes 0.
            const qint32 self =
                kind == UpdateKind::Insert
                    ? 0
                    : delta.oldValue(delta.indexOf(QStringLiteral("IDLIVRO"))).toInt();
            db::SqlDataset other(&connection, QStringLiteral("isbnCheck"));
            other.setCommandText(QStringLiteral("SELECT LIVRO.IDLIVRO, LIVRO.LIVRO FROM LIVRO "
                                                "WHERE LIVRO.ISBN = :ISBN AND LIVRO.IDLIVRO <> "
                                                ":IDLIVRO"));
            setText(other, QStringLiteral("ISBN"), isbn.digits);
            data::Param& key = other.paramByName(QStringLiteral("IDLIVRO"));
            key.type = FieldType::Integer;
            key.value = Variant(self);
            const QList<VariantList> found = rowsOf(other);
            if (!found.isEmpty()) {
                // The three texts go in through a single arg call, so a "%1" inside a book's title
                // is not taken for a placeholder.
                throw Error(
                    QStringLiteral("O ISBN %1 já é do livro %2 (%3): cada ISBN é de um "
                                   "livro só; acrescente os exemplares a esse livro")
                        .arg(isbn.digits, keyText(found[0][0].toInt()), found[0][1].toString()));
            }
        }
    }

    Variant ano;
    if (written(QStringLiteral("ANO"), ano)) {
        const qint64 year = ano.toInt64();
        // Both limits are themselves accepted years.
        if (year < schema::LivroAnoFirst || year > schema::LivroAnoLast) {
            throw Error(QStringLiteral("O ano %1 não é válido: o ano de publicação vai de %2 a %3")
                            .arg(year)
                            .arg(schema::LivroAnoFirst)
                            .arg(schema::LivroAnoLast));
        }
    }
}

} // namespace folio::server
