/*
 * Turns the bytes of an imported file into numbered lines of books or persons. readImportFile
 * looks at how the bytes begin: a MARC file goes to readMarcFile and its records are copied field
 * by field, while other bytes pass through readCsv, which yields rows of text, and then bookLines
 * or personLines, which match the header row to fields through headerColumns. Nothing is kept
 * between calls. A file that cannot be used ends in an Error with a Portuguese text, so a caller
 * gets a complete result or none.
 */
#include "client/CatalogueImport.h"

#include "client/CatalogueFetch.h"

#include "platform/variant/Error.h"

#include <QHash>
#include <QStringDecoder>

namespace folio::client {

namespace {

// Windows-1252's characters of 0x80 to 0x9F; the five it leaves undefined
// are read as the C1 controls of the same code, which no stored text takes.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would miss the range test
        // below.
        const auto code = static_cast<unsigned char>(byte);
        // Outside 0x80 to 0x9F the byte is its own Unicode code: 0xE7 becomes "ç". Inside, it
        // indexes the table: 0x80 gives entry 0, the euro sign.
        text.append(code >= 0x80 && code < 0xA0 ? QChar(Cp1252High[code - 0x80]) : QChar(code));
    }
    return text;
}

// A header's name as compared: lower case, without accents or blanks.
QString plain(const QString& name) {
    QString folded;
    // Form D splits an accented letter into its base and a non-spacing mark, which is then
    // dropped: "Classificação" gives "classificacao" and "Call_Number" gives "callnumber".
    for (QChar c : name.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing && !c.isSpace() && c != QLatin1Char('_')) {
            folded.append(c.toLower());
        }
    }
    return folded;
}

// Whether columns holds field.
template <typename Line>
bool named(const QList<QPair<int, QString Line::*>>& columns, QString Line::*field) {
    for (const auto& column : columns) {
        if (column.second == field) {
            return true;
        }
    }
    return false;
}

// The columns a header row names, by their index: each a field of Line
// through names (the header's text without case or accents); a field named
// twice is refused, a header text not among names is left out.
template <typename Line>
QList<QPair<int, QString Line::*>> headerColumns(const QStringList& header,
                                                 const QHash<QString, QString Line::*>& names) {
    QList<QPair<int, QString Line::*>> columns;
    for (int i = 0; i < header.size(); ++i) {
        const auto found = names.find(plain(header[i]));
        if (found == names.end()) {
            continue;
        }
        // The test is on the field, not the text, so "título" beside "livro" is refused too: both
        // would write the title.
        if (named(columns, found.value())) {
            throw Error(QStringLiteral("A coluna \"%1\" aparece duas vezes no cabeçalho")
                            .arg(header[i].trimmed()));
        }
        // The index is the place in the file's row, which headers left out do not shift.
        columns.append({i, found.value()});
    }
    return columns;
}

} // namespace

CsvFile readCsv(const QByteArray& bytes) {
    CsvFile file;
    QByteArray body = bytes;
    // Must go before the fallback below: read as Windows-1252, the mark would become visible
    // characters in front of the first header, which would then match no name.
    if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    // Stateless, since the whole file is here: a sequence cut off at the end counts as an error
    // instead of waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // One invalid sequence is enough to read the whole file again as Windows-1252, which accepts
    // every byte. A file of plain ASCII is reported as UTF-8.
    if (utf8.hasError()) {
        text = fromCp1252(body);
        file.encoding = QStringLiteral("Windows-1252");
    } else {
        file.encoding = QStringLiteral("UTF-8");
    }
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    // The comma must be strictly ahead: "título;autor;ano" counts 0 to 2, and a header of a single
    // column ties at 0, so both take the semicolon.
    file.separator = firstLine.count(QLatin1Char(',')) > firstLine.count(QLatin1Char(';'))
                         ? QLatin1Char(',')
                         : QLatin1Char(';');
    QStringList row;
    QString field;
    bool quoted = false;
    // Set once the row has had a quoted field, so that a row holding just "" is not taken for a
    // blank line.
    bool any = false;
    qint32 line = 1;
    // The line of the file where the current row began; it falls behind line while a quoted field
    // spans several lines.
    qint32 rowStart = 1;
    // Closes the open field first, so row has at least one element when first() is read. A row of
    // separators alone, such as ";;", is kept: it has three fields.
    auto endRow = [&] {
        row.append(field);
        field.clear();
        // Blank lines are no rows.
        if (any || row.size() > 1 || !row.first().trimmed().isEmpty()) {
            file.rows.append(row);
            file.numbers.append(rowStart);
        }
        row.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one, and the second is skipped: "a
                // ""b""" reads as a "b".
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n')) {
                    ++line;
                }
                field.append(c);
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks precedes it, and those blanks
        // are dropped. Later in a field it is ordinary text, as in 12".
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            any = true;
        } else if (c == file.separator) {
            row.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // Must run before rowStart moves on, since it records the number of the row just
            // ended.
            endRow();
            ++line;
            rowStart = line;
        } else if (c != QLatin1Char('\r')) {
            // Carriage returns outside quotes never get here, so CRLF and LF files read alike.
            field.append(c);
        }
    }
    // The last row when the file does not end in a line break; after a final break all three are
    // clear and no extra row is made.
    if (!field.isEmpty() || !row.isEmpty() || any) {
        endRow();
    }
    return file;
}

QList<schema::ImportLine> bookLines(const CsvFile& file) {
    // Blank lines are not in rows, so a file of nothing else is refused here too, before first()
    // is called.
    if (file.rows.isEmpty()) {
        throw Error(QStringLiteral("O arquivo está vazio: a primeira linha nomeia as colunas "
                                   "(título, autor, ISBN, editora, ano, assunto, classificação, "
                                   "exemplares)"));
    }
    using Member = QString schema::ImportLine::*;
    // Keys must be written as plain() leaves a header, or they never match: lower case, without
    // accents, blanks or underscores.
    const QHash<QString, Member> names = {
        {QStringLiteral("titulo"), &schema::ImportLine::title},
        {QStringLiteral("title"), &schema::ImportLine::title},
        {QStringLiteral("livro"), &schema::ImportLine::title},
        {QStringLiteral("autor"), &schema::ImportLine::author},
        {QStringLiteral("autores"), &schema::ImportLine::author},
        {QStringLiteral("author"), &schema::ImportLine::author},
        {QStringLiteral("isbn"), &schema::ImportLine::isbn},
        {QStringLiteral("editora"), &schema::ImportLine::publisher},
        {QStringLiteral("publisher"), &schema::ImportLine::publisher},
        {QStringLiteral("ano"), &schema::ImportLine::year},
        {QStringLiteral("year"), &schema::ImportLine::year},
        {QStringLiteral("assunto"), &schema::ImportLine::subject},
        {QStringLiteral("assuntos"), &schema::ImportLine::subject},
        {QStringLiteral("subject"), &schema::ImportLine::subject},
        {QStringLiteral("classificacao"), &schema::ImportLine::callNumber},
        {QStringLiteral("callnumber"), &schema::ImportLine::callNumber},
        {QStringLiteral("exemplares"), &schema::ImportLine::copies},
        {QStringLiteral("quantidade"), &schema::ImportLine::copies},
        {QStringLiteral("copies"), &schema::ImportLine::copies},
    };
    const QList<QPair<int, Member>> columns = headerColumns(file.rows.first(), names);
    // The title is the one column required; a field without a column stays empty in each line.
    if (!named(columns, &schema::ImportLine::title)) {
        throw Error(QStringLiteral("O cabeçalho não nomeia a coluna do título (\"título\"): a "
                                   "primeira linha nomeia as colunas"));
    }
    QList<schema::ImportLine> lines;
    for (qsizetype r = 1; r < file.rows.size(); ++r) {
        schema::ImportLine line;
        // numbers runs parallel to rows, so errors can point at the line of the file even after
        // blank lines or multi-line fields.
        line.number = file.numbers.value(r);
        for (const auto& [index, member] : columns) {
            // value() gives an empty text when the row is shorter than the header; cells beyond
            // the named columns are ignored.
            QString value = file.rows[r].value(index).trimmed();
            // "'" before what a spreadsheet would compute is the export's mark.
            if (value.size() > 1 && value.at(0) == QLatin1Char('\'') &&
                QStringLiteral("=+-@").contains(value.at(1))) {
                // "'=A1" becomes "=A1", while "'Tis" and a lone "'" stay as they are.
                value.remove(0, 1);
            }
            line.*member = value;
        }
        lines.append(line);
    }
    return lines;
}

QList<schema::PersonLine> personLines(const CsvFile& file) {
    if (file.rows.isEmpty()) {
        throw Error(QStringLiteral("O arquivo está vazio: a primeira linha nomeia as colunas "
                                   "(pessoa, endereço, bairro, cidade, estado, telefone)"));
    }
    using Member = QString schema::PersonLine::*;
    const QHash<QString, Member> names = {
        {QStringLiteral("pessoa"), &schema::PersonLine::name},
        {QStringLiteral("nome"), &schema::PersonLine::name},
        {QStringLiteral("endereco"), &schema::PersonLine::address},
        {QStringLiteral("bairro"), &schema::PersonLine::district},
        {QStringLiteral("cidade"), &schema::PersonLine::city},
        {QStringLiteral("estado"), &schema::PersonLine::state},
        {QStringLiteral("uf"), &schema::PersonLine::state},
        {QStringLiteral("telefone"), &schema::PersonLine::phone},
        {QStringLiteral("fone"), &schema::PersonLine::phone},
    };
    const QList<QPair<int, Member>> columns = headerColumns(file.rows.first(), names);
    // Only the name is required here.
    if (!named(columns, &schema::PersonLine::name)) {
        throw Error(QStringLiteral("O cabeçalho não nomeia a coluna da pessoa (\"pessoa\"): a "
                                   "primeira linha nomeia as colunas"));
    }
    QList<schema::PersonLine> lines;
    for (qsizetype r = 1; r < file.rows.size(); ++r) {
        schema::PersonLine line;
        line.number = file.numbers.value(r);
        for (const auto& [index, member] : columns) {
            line.*member = file.rows[r].value(index).trimmed();
        }
        lines.append(line);
    }
    return lines;
}

ImportFile readImportFile(const QByteArray& bytes, bool persons, bool unimarc) {
    ImportFile file;
    // MARCXML begins with "<" after any blanks. An ISO 2709 record begins with its own length in
    // five digits, at least the 24 bytes of its leader and at most the file's size: "00714" passes
    // in a file of 2000 bytes, while a CSV header such as "título" converts to 0 and fails. A file
    // of persons is always read as CSV.
    const bool marc = !persons && (bytes.trimmed().startsWith('<') ||
                                   (bytes.size() >= 24 && bytes.left(5).toInt() >= 24 &&
                                    bytes.left(5).toInt() <= bytes.size()));
    if (!marc) {
        file.unit = QStringLiteral("linha");
        const CsvFile csv = readCsv(bytes);
        file.encoding = csv.encoding;
        if (persons) {
            file.persons = personLines(csv);
        } else {
            file.lines = bookLines(csv);
        }
        return file;
    }
    file.unit = QStringLiteral("registro");
    file.encoding = QStringLiteral("MARC");
    int unreadable = 0;
    const QList<CatalogueRecord> records = readMarcFile(bytes, unimarc, &unreadable);
    // One undecodable record refuses the whole file, rather than returning the others without it.
    if (unreadable > 0) {
        throw Error(
            QStringLiteral("%1 registros do arquivo não puderam ser lidos").arg(unreadable));
    }
    // MARC has no lines to point at, so records are numbered from 1 in the order read, matching
    // the unit "registro".
    qint32 number = 0;
    for (const CatalogueRecord& record : records) {
        schema::ImportLine line;
        line.number = ++number;
        line.title = record.title;
        line.author = record.author;
        line.isbn = record.isbn;
        line.publisher = record.publisher;
        // A year of 0 means the record has none, and goes on as an empty text, not as "0".
        line.year = record.year > 0 ? QString::number(record.year) : QString();
        line.subject = record.subject;
        line.callNumber = record.callNumber;
        // A record describes the title; each becomes one copy.
        line.copies = QStringLiteral("1");
        file.lines.append(line);
    }
    return file;
}

} // namespace folio::client
