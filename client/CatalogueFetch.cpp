/*
 * Turns a book query into a search on catalogue servers, and MARC records into the values the book
 * form keeps. fetchRecords() asks the servers one after another through YAZ's ZOOM calls, with the
 * query text of pqfOf(), and passes each record's XML to readMarcXml(); readMarcFile() does the
 * same work for a file. On both ways the XML becomes a Marc and readMarc() picks the fields, so
 * punctuation, capitals and sizes follow one set of rules. Servers that fail are noted in the
 * answer and do not stop the others. Apart from the cancel flag, fetchRecords() shares nothing
 * with its caller while it runs.
 */
#include "client/CatalogueFetch.h"

#include "platform/variant/Setting.h"
#include "schema/Contract.h"
#include "schema/Isbn.h"

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <yaz/marcdisp.h>
#include <yaz/yaz-iconv.h>
#include <yaz/zoom.h>

#include <memory>

namespace folio::client {

namespace {

// A datafield of a record: its subfields in order, code and value.
using Subfields = QList<QPair<QChar, QString>>;
// A record as read, before any field is chosen. Control fields hold one value a tag; data fields
// can repeat, so each tag has a list.
struct Marc {
    QString leader;
    QMap<QString, QString> control;
    QMap<QString, QList<Subfields>> data; // by tag, in order
};

// Every record of a MARCXML document, a collection or a lone record.
QList<Marc> parseAll(const QByteArray& xml) {
    QList<Marc> records;
    QXmlStreamReader reader(xml);
    QString tag;
    Subfields* field = nullptr;
    // On malformed XML atEnd() turns true as well, and the records read up to there are returned.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        // This is the local name, without a prefix, so "marc:record" is found like "record".
        const QStringView name = reader.name();
        if (name == QLatin1String("record")) {
            records.append(Marc());
            // The pointer leads into the previous record; cleared, it cannot take a stray subfield
            // of the new one.
            field = nullptr;
            continue;
        }
        // Elements ahead of the first record, such as the collection itself, have no Marc to go
        // into.
        if (records.isEmpty()) {
            continue;
        }
        Marc& marc = records.last();
        if (name == QLatin1String("leader")) {
            marc.leader = reader.readElementText();
        } else if (name == QLatin1String("controlfield")) {
            // The tag is taken first, because readElementText() moves the reader to the end of the
            // element, where its attributes are gone.
            const QString at = reader.attributes().value(QLatin1String("tag")).toString();
            marc.control.insert(at, reader.readElementText());
        } else if (name == QLatin1String("datafield")) {
            tag = reader.attributes().value(QLatin1String("tag")).toString();
            marc.data[tag].append(Subfields());
            // Points at the newest field of this tag and is set again after each append, since an
            // append may move the list's items.
            field = &marc.data[tag].last();
        } else if (name == QLatin1String("subfield") && field) {
            const QString code = reader.attributes().value(QLatin1String("code")).toString();
            field->append({code.isEmpty() ? QChar() : code.at(0), reader.readElementText()});
        }
    }
    return records;
}

// For a document with a single record: record elements are not looked at, and whatever fields the
// document has go into one Marc. Use parseAll() where there may be more.
Marc parse(const QByteArray& xml) {
    Marc marc;
    QXmlStreamReader reader(xml);
    QString tag;
    Subfields* field = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        const QStringView name = reader.name();
        if (name == QLatin1String("leader")) {
            marc.leader = reader.readElementText();
        } else if (name == QLatin1String("controlfield")) {
            const QString at = reader.attributes().value(QLatin1String("tag")).toString();
            marc.control.insert(at, reader.readElementText());
        } else if (name == QLatin1String("datafield")) {
            tag = reader.attributes().value(QLatin1String("tag")).toString();
            marc.data[tag].append(Subfields());
            field = &marc.data[tag].last();
        } else if (name == QLatin1String("subfield") && field) {
            const QString code = reader.attributes().value(QLatin1String("code")).toString();
            field->append({code.isEmpty() ? QChar() : code.at(0), reader.readElementText()});
        }
    }
    return marc;
}

// The values of the subfields codes of every field tag, in order.
QStringList values(const Marc& marc, const QString& tag, const QString& codes) {
    QStringList found;
    // A tag the record lacks gives an empty list, so the result is empty and no entry is added to
    // the map.
    for (const Subfields& field : marc.data.value(tag)) {
        for (const auto& [code, value] : field) {
            if (codes.contains(code)) {
                found.append(value);
            }
        }
    }
    return found;
}

// The subfields codes of one field joined by a blank.
QString joined(const Subfields& field, const QString& codes) {
    QStringList parts;
    for (const auto& [code, value] : field) {
        if (codes.contains(code)) {
            parts.append(value.trimmed());
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Goes through the tags in the order given and stops at the first field with any text, so the
// order of tags is an order of preference. A blank field does not hide a later one that is filled.
QString first(const Marc& marc, const QStringList& tags, const QString& codes) {
    for (const QString& tag : tags) {
        for (const Subfields& field : marc.data.value(tag)) {
            const QString text = joined(field, codes);
            if (!text.trimmed().isEmpty()) {
                return text;
            }
        }
    }
    return QString();
}

// A value as the desk keeps it: the cataloguer's closing punctuation
// (" /", " :", ",", ".") dropped, blanks made one, capitals, cut to size.
// With fullStop, a final full stop goes too, unless it ends an initial
// ("SILVA, J."); an edition's or call number's is theirs ("2. ED.").
QString kept(QString text, int size, bool fullStop = true) {
    // Blanks are made one first, so that the patterns below see single blanks: "Redes  /" becomes
    // "Redes /", then "Redes".
    text = text.simplified();
    static const QRegularExpression closing(QStringLiteral("[\\s/:;,=]+$"));
    text.remove(closing);
    // Looks two places before the full stop: in "SILVA, J." that is a blank, so the stop stays; in
    // "Editora." it is a letter, and the stop goes.
    if (fullStop && text.endsWith(QLatin1Char('.')) && text.size() > 2 &&
        text.at(text.size() - 3) != QLatin1Char(' ')) {
        text.chop(1);
    }
    // Cut last, after the punctuation has gone, so that nothing to be dropped uses up the size.
    return text.trimmed().toUpper().left(size);
}

// Each item is cleaned before it is compared, so "Redes." and "REDES" count as one. The joined
// text is cut too, so a long list may lose its end in the middle of an item.
QString keptList(const QStringList& items, int size) {
    QStringList kept_;
    for (const QString& item : items) {
        const QString one = kept(item, size);
        if (!one.isEmpty() && !kept_.contains(one)) {
            kept_.append(one);
        }
    }
    return kept_.join(QStringLiteral("; ")).left(size);
}

// The title proper and its other title ("$a : $b"), as "A: B"; and the
// number and name of a part.
QString titleOf(const Marc& marc, const QString& tag, const QString& other = QStringLiteral("b")) {
    const QList<Subfields> fields = marc.data.value(tag);
    if (fields.isEmpty()) {
        return QString();
    }
    // Each part is cleaned by itself before joining: "Redes :" and "guia prático /" give "REDES:
    // GUIA PRÁTICO". Without a title proper the other parts are dropped and the result is empty,
    // which fetchRecords() counts as untitled. Only the first field of the tag is read.
    QString title = kept(joined(fields[0], QStringLiteral("a")), 100);
    const QString rest = kept(joined(fields[0], other), 100);
    if (!title.isEmpty() && !rest.isEmpty()) {
        title += QStringLiteral(": ") + rest;
    }
    const QString part = kept(joined(fields[0], QStringLiteral("np")), 100);
    if (!title.isEmpty() && !part.isEmpty()) {
        title += QStringLiteral(". ") + part;
    }
    return title.left(100);
}

int yearIn(const QString& text) {
    // "1995.", "c1991", "[2005?]": the first four digits standing alone.
    static const QRegularExpression year(
        QStringLiteral("(?<![0-9])(1[0-9]{3}|2[0-9]{3})(?![0-9])"));
    const QRegularExpressionMatch match = year.match(text);
    // 0 stands for no year; the form and the exports take it as unknown. "19955" gives 0 too, as
    // the four digits must stand alone.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Takes the first candidate that passes readIsbn(), so a mistyped number in one field does not
// hide a good one in the next.
QString isbnIn(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        // "85-359-0277-5 (broch.)": the ISBN is the first word.
        const QString word = candidate.trimmed().section(QLatin1Char(' '), 0, 0);
        const schema::Isbn isbn = schema::readIsbn(word);
        if (isbn.valid()) {
            return isbn.digits;
        }
    }
    return QString();
}

QString quotedTerm(const QString& text) {
    QString term = text.simplified();
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslashes
    // put before quotes would be doubled as well and the quote would end the term early.
    term.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    term.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + term + QLatin1Char('"');
}

// These three structs free their ZOOM handle when they leave scope, so each continue or break in
// fetchRecords() releases what was opened. They are not meant to be copied: two copies would free
// the same handle.
struct ZoomOptions {
    ZOOM_options get = ZOOM_options_create();
    ~ZoomOptions() { ZOOM_options_destroy(get); }
};
struct ZoomConnection {
    ZOOM_connection get;
    ~ZoomConnection() { ZOOM_connection_destroy(get); }
};
struct ZoomResultSet {
    ZOOM_resultset get;
    ~ZoomResultSet() { ZOOM_resultset_destroy(get); }
};

QString where(const CatalogueTarget& target) {
    return QStringLiteral("%1 (%2:%3)").arg(target.name, target.host).arg(target.port);
}

// Why a request of the connection failed, or empty when it did not.
QString failureOf(ZOOM_connection connection, const CatalogueTarget& target, int timeout) {
    const char* message = nullptr;
    const char* extra = nullptr;
    // ZOOM keeps the outcome of the last request on the connection, so this has to be asked after
    // each call, before the next one.
    const int code = ZOOM_connection_error(connection, &message, &extra);
    if (code == ZOOM_ERROR_NONE) {
        return QString();
    }
    // The extra text is added only when there is some, so the message does not end in a bare
    // colon.
    const QString detail =
        QString::fromUtf8(message) +
        (extra && *extra ? QStringLiteral(": ") + QString::fromUtf8(extra) : QString());
    // A time-out and a failed connection have texts of their own; any other code is reported as a
    // refused search, with YAZ's message.
    switch (code) {
    case ZOOM_ERROR_TIMEOUT:
        return QStringLiteral("O servidor de catálogo %1 não respondeu em %2")
            .arg(where(target), timeout == 1 ? QStringLiteral("1 segundo")
                                             : QStringLiteral("%1 segundos").arg(timeout));
    case ZOOM_ERROR_CONNECT:
    case ZOOM_ERROR_CONNECTION_LOST:
    case ZOOM_ERROR_INIT:
        return QStringLiteral("Não foi possível conectar ao servidor de catálogo %1 (%2)")
            .arg(where(target), detail);
    default:
        return QStringLiteral("O servidor de catálogo %1 recusou a pesquisa (%2)")
            .arg(where(target), detail);
    }
}

} // namespace

// Builds the search in YAZ's prefix notation. A valid ISBN is searched alone; otherwise title and
// author are used, both when both are there. With neither, the result is a search for an empty
// author, which is why buscar() refuses such a query beforehand.
QString pqfOf(const CatalogueQuery& query) {
    const schema::Isbn isbn = schema::readIsbn(query.isbn);
    if (isbn.valid()) {
        // Catalogues made before 2007 keep the ISBN-10 of a 978 book.
        if (isbn.digits.startsWith(QLatin1String("978"))) {
            // Drops the 978 in front and the old check digit behind: 9788535902778 leaves
            // 853590277. The ISBN-10 needs a check digit of its own.
            QString ten = isbn.digits.mid(3, 9);
            int sum = 0;
            for (int i = 0; i < 9; ++i) {
                sum += (ten.at(i).unicode() - '0') * (10 - i);
            }
            // For 853590277 the weighted sum is 281; 281 % 11 is 6, and 11 - 6 gives 5, so
            // 8535902775. The outer % 11 turns 11 into 0 when the sum divides evenly, and 10 is
            // written "X".
            const int check = (11 - sum % 11) % 11;
            ten.append(check == 10 ? QChar(QLatin1Char('X'))
                                   : QChar(QLatin1Char(char('0' + check))));
            return QStringLiteral("@or @attr 1=7 %1 @attr 1=7 %2")
                .arg(quotedTerm(isbn.digits), quotedTerm(ten));
        }
        return QStringLiteral("@attr 1=7 %1").arg(quotedTerm(isbn.digits));
    }
    const QString title = query.title.simplified();
    const QString author = query.author.simplified();
    if (!title.isEmpty() && !author.isEmpty()) {
        // An operator comes before its two operands in this notation, so "@and" asks for records
        // that match title and author together.
        return QStringLiteral("@and @attr 1=4 %1 @attr 1=1003 %2")
            .arg(quotedTerm(title), quotedTerm(author));
    }
    if (!title.isEmpty()) {
        return QStringLiteral("@attr 1=4 %1").arg(quotedTerm(title));
    }
    return QStringLiteral("@attr 1=1003 %1").arg(quotedTerm(author));
}

namespace {

// Declared ahead because the two readers below call it, while its body comes after them.
CatalogueRecord readMarc(const Marc& marc, bool unimarc);

} // namespace

CatalogueRecord readMarcXml(const QByteArray& xml, bool unimarc) {
    return readMarc(parse(xml), unimarc);
}

// Tells XML from ISO 2709 by the first byte that is not a blank. Records without a title are
// returned as well, so the caller has to look for them; unreadable may be null.
QList<CatalogueRecord> readMarcFile(const QByteArray& bytes, bool unimarc, int* unreadable) {
    QList<CatalogueRecord> records;
    int bad = 0;
    if (bytes.trimmed().startsWith('<')) {
        for (const Marc& marc : parseAll(bytes)) {
            records.append(readMarc(marc, unimarc));
        }
    } else {
        yaz_marc_t decoder = yaz_marc_create();
        yaz_marc_xml(decoder, YAZ_MARC_MARCXML);
        // One converter serves all records of the file; whether it is used is decided anew for
        // each record.
        yaz_iconv_t marc8 = yaz_iconv_open("utf-8", "marc8");
        qsizetype at = 0;
        // 24 bytes is the length of a leader, the least a record can have; below that there is
        // nothing to read a length from.
        while (at + 24 <= bytes.size()) {
            const QByteArray length = bytes.mid(at, 5);
            bool number = false;
            const int size = length.toInt(&number);
            // The first five digits of a record give its whole length. If they are no number, or
            // reach beyond the file, the start of the next record is unknown, so reading stops and
            // the rest counts as one unreadable record.
            if (!number || size < 24 || at + size > bytes.size()) {
                ++bad; // the rest is no ISO 2709 record
                break;
            }
            // MARC 21 in MARC-8 (a blank at position 9 of the leader) is made
            // UTF-8; "a" says it is already, as UNIMARC files are here.
            yaz_marc_iconv(decoder, !unimarc && bytes.at(at + 9) == ' ' ? marc8 : nullptr);
            const char* xml = nullptr;
            size_t xmlSize = 0;
            if (yaz_marc_decode_buf(decoder, bytes.constData() + at, size, &xml, &xmlSize) > 0 &&
                xml) {
                // The decoder owns the XML and uses its buffer again for the next record, so it is
                // copied here.
                records.append(readMarcXml(QByteArray(xml, qsizetype(xmlSize)), unimarc));
            } else {
                // Only this record is lost: its length was sound, so the next one can still be
                // found.
                ++bad;
            }
            at += size;
            // Some files put a line end after each record; left in place, it would shift the next
            // length by a byte.
            while (at < bytes.size() && (bytes.at(at) == '\n' || bytes.at(at) == '\r')) {
                ++at;
            }
        }
        if (marc8) {
            yaz_iconv_close(marc8);
        }
        yaz_marc_destroy(decoder);
    }
    if (unreadable) {
        *unreadable = bad;
    }
    return records;
}

namespace {

// Picks the book's values out of the fields, by one of two tag tables: UNIMARC, which returns
// early, or MARC 21. Both clean and cut the values alike, so the caller cannot tell which format a
// record came in.
CatalogueRecord readMarc(const Marc& marc, bool unimarc) {
    CatalogueRecord record;
    if (unimarc) {
        record.title = titleOf(marc, QStringLiteral("200"), QStringLiteral("e"));
        QStringList authors;
        for (const QString& tag :
             {QStringLiteral("700"), QStringLiteral("701"), QStringLiteral("702")}) {
            // UNIMARC keeps surname and forename apart; "Silva" in $a and "João" in $b are joined
            // as "Silva, João", the form MARC 21 already has in its $a.
            for (const Subfields& field : marc.data.value(tag)) {
                QString name = joined(field, QStringLiteral("a"));
                const QString forename = joined(field, QStringLiteral("b"));
                if (!forename.isEmpty()) {
                    name += QStringLiteral(", ") + forename;
                }
                authors.append(name);
            }
        }
        record.author = keptList(authors, schema::LivroAutorSize);
        record.publisher = kept(
            first(marc, {QStringLiteral("210"), QStringLiteral("214")}, QStringLiteral("c")), 100);
        record.year = yearIn(
            first(marc, {QStringLiteral("210"), QStringLiteral("214")}, QStringLiteral("d")));
        // The false keeps the final full stop, as an edition often ends in an abbreviation.
        record.edition = kept(first(marc, {QStringLiteral("205")}, QStringLiteral("a")),
                              schema::LivroEdicaoSize, false);
        record.subject = keptList(values(marc, QStringLiteral("606"), QStringLiteral("a")),
                                  schema::LivroAssuntoSize);
        // 676 is preferred to 675, and the second is read only when the first has no text.
        record.callNumber =
            kept(first(marc, {QStringLiteral("676"), QStringLiteral("675")}, QStringLiteral("a")),
                 schema::LivroClassificacaoSize, false);
        record.isbn = isbnIn(values(marc, QStringLiteral("010"), QStringLiteral("a")));
        return record;
    }
    record.title = titleOf(marc, QStringLiteral("245"));
    // Persons and bodies of the main entry come first, then the added persons. keptList() keeps
    // that order, so the main author is the last to be lost when the text is cut.
    QStringList authors = values(marc, QStringLiteral("100"), QStringLiteral("a"));
    authors += values(marc, QStringLiteral("110"), QStringLiteral("a"));
    authors += values(marc, QStringLiteral("700"), QStringLiteral("a"));
    record.author = keptList(authors, schema::LivroAutorSize);
    // Older records have the publisher in 260, newer ones in 264; the first with text is taken.
    record.publisher =
        kept(first(marc, {QStringLiteral("260"), QStringLiteral("264")}, QStringLiteral("b")), 100);
    record.year =
        yearIn(first(marc, {QStringLiteral("260"), QStringLiteral("264")}, QStringLiteral("c")));
    // When the imprint gives no year, the fixed field 008 is tried: its positions 7 to 10 hold the
    // first date, so "950101s1995" gives 1995.
    if (record.year == 0) {
        record.year = yearIn(marc.control.value(QStringLiteral("008")).mid(7, 4));
    }
    record.edition = kept(first(marc, {QStringLiteral("250")}, QStringLiteral("a")),
                          schema::LivroEdicaoSize, false);
    // Topics go before persons as subjects, so a cut at the size limit takes the persons first.
    record.subject = keptList(values(marc, QStringLiteral("650"), QStringLiteral("a")) +
                                  values(marc, QStringLiteral("600"), QStringLiteral("a")),
                              schema::LivroAssuntoSize);
    // The library's own number in 090 goes before the general classifications. $a and $b are
    // joined by a blank, so "869.3" and "S586d" give "869.3 S586D".
    record.callNumber = kept(first(marc,
                                   {QStringLiteral("090"), QStringLiteral("082"),
                                    QStringLiteral("050"), QStringLiteral("080")},
                                   QStringLiteral("ab")),
                             schema::LivroClassificacaoSize, false);
    record.isbn = isbnIn(values(marc, QStringLiteral("020"), QStringLiteral("a")));
    return record;
}

} // namespace

// Blocks its thread until each server has answered, failed or timed out, so the desk calls it from
// a worker. An answer can hold records and failures at once, and records found before a cancel
// stay in it; cancelled may be null.
CatalogueAnswer fetchRecords(const QList<CatalogueTarget>& targets, const CatalogueQuery& query,
                             int timeoutSeconds, const std::atomic<bool>* cancelled) {
    CatalogueAnswer answer;
    const QByteArray pqf = pqfOf(query).toUtf8();
    // The flag is looked at between requests only. A request under way runs to its end or its
    // time-out, which is why the desk does not wait for the worker after "Cancelar".
    auto stop = [&] {
        if (cancelled && cancelled->load()) {
            answer.cancelled = true;
            return true;
        }
        return false;
    };
    for (const CatalogueTarget& target : targets) {
        if (stop()) {
            break;
        }
        // Any other syntax, an empty one included, is asked for and read as MARC 21.
        const bool unimarc =
            target.syntax.compare(QLatin1String("UNIMARC"), Qt::CaseInsensitive) == 0;
        // Declared in the order options, connection, result set, so that they are freed in reverse
        // and the connection outlives what was found through it.
        ZoomOptions options;
        ZOOM_options_set(options.get, "timeout", QByteArray::number(timeoutSeconds).constData());
        ZOOM_options_set(options.get, "databaseName", target.database.toUtf8().constData());
        ZOOM_options_set(options.get, "implementationName", "Folio");
        // SRU: the same search over HTTP (GET), the database the path of
        // the address; the records come as MARCXML.
        const bool sru = target.protocol.compare(QLatin1String("SRU"), Qt::CaseInsensitive) == 0;
        if (!sru) {
            ZOOM_options_set(options.get, "preferredRecordSyntax", unimarc ? "unimarc" : "usmarc");
        } else {
            ZOOM_options_set(options.get, "sru", "get");
            ZOOM_options_set(options.get, "schema", "marcxml");
        }
        ZoomConnection connection{ZOOM_connection_create(options.get)};
        if (sru) {
            const QByteArray address = QStringLiteral("http://%1:%2/%3")
                                           .arg(target.host)
                                           .arg(target.port)
                                           .arg(target.database)
                                           .toUtf8();
            // The port is 0 because the address already holds it.
            ZOOM_connection_connect(connection.get, address.constData(), 0);
        } else {
            ZOOM_connection_connect(connection.get, target.host.toUtf8().constData(), target.port);
        }
        QString failure = failureOf(connection.get, target, timeoutSeconds);
        if (!failure.isEmpty()) {
            // Noted, and on to the next server: one that is down must not cost the answers of the
            // others.
            answer.failures.append(failure);
            continue;
        }
        if (stop()) {
            break;
        }
        ZoomResultSet found{ZOOM_connection_search_pqf(connection.get, pqf.constData())};
        failure = failureOf(connection.get, target, timeoutSeconds);
        if (!failure.isEmpty()) {
            answer.failures.append(failure);
            continue;
        }
        // The limit holds for each server, so two servers may together give twice as many records.
        // A server that finds nothing gives 0, and the loop below is passed over without a
        // failure.
        const size_t count = std::min<size_t>(ZOOM_resultset_size(found.get), MostRecordsPerTarget);
        for (size_t i = 0; i < count && !stop(); ++i) {
            ZOOM_record record = ZOOM_resultset_record(found.get, i);
            // Getting a record can mean another request to the server, so the connection is asked
            // again for each. Records already read from this server are kept when one fails.
            failure = failureOf(connection.get, target, timeoutSeconds);
            if (!failure.isEmpty()) {
                answer.failures.append(failure);
                break;
            }
            if (!record) {
                continue;
            }
            // A record the server could not give (an SRU diagnostic in its
            // place, a record syntax it does not have): said, not read.
            const char* message = nullptr;
            const char* extra = nullptr;
            const char* set = nullptr;
            if (ZOOM_record_error(record, &message, &extra, &set) != 0) {
                answer.failures.append(
                    QStringLiteral("O servidor de catálogo %1 não entregou um registro (%2)")
                        .arg(where(target),
                             QString::fromUtf8(message ? message : "") +
                                 (extra && *extra ? QStringLiteral(": ") + QString::fromUtf8(extra)
                                                  : QString())));
                break;
            }
            int length = 0;
            // MARC 21 may come in MARC-8 (position 9 of the leader blank) or
            // UTF-8 ("a"): YAZ reads the leader and renders UTF-8 either way.
            // SRU hands MARCXML out, in UTF-8 already.
            const char* xml = ZOOM_record_get(record,
                                              sru       ? "xml"
                                              : unimarc ? "xml; charset=utf-8"
                                                        : "xml; charset=marc8,utf-8",
                                              &length);
            if (!xml || length <= 0) {
                continue;
            }
            // The text belongs to the record, and the record to the result set, so it is copied
            // before either goes.
            CatalogueRecord read = readMarcXml(QByteArray(xml, length), unimarc);
            if (read.title.isEmpty()) {
                // Counted, not returned: a record without a title cannot fill a book, and buscar()
                // uses the count to say why nothing came.
                ++answer.untitled;
                continue;
            }
            // The server's name goes along with the record, as the choice list shows it.
            read.source = target.name;
            answer.records.append(read);
        }
    }
    return answer;
}

// Seconds allowed to each server. BuscaCatalogo::fetch() reads it on the desk's thread and hands
// it to the worker as a plain number.
int catalogueTimeout() {
    return int(wholeNumberSetting("FOLIO_CATALOGO_TIMEOUT", 10, 1, 600));
}

} // namespace folio::client
