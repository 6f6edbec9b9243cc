/*
 * Takes the whole catalogue out of the database and writes it as CSV or as MARCXML.
 * fetchCatalogue() reads the books in batches into a list, and catalogueCsv() or
 * catalogueMarcXml() turns that list into the bytes of a file, without going back to the database.
 * Several authors or subjects sit in one text, parted by "; ": the CSV keeps that text whole,
 * while the XML splits it into repeated fields. The XML uses tags and subfields that readMarc() in
 * the catalogue fetch reads back.
 */
#include "client/CatalogueExport.h"

#include "client/OverdueReport.h"
#include "client/untDMPrincipal.h"
#include "schema/Contract.h"

#include <QXmlStreamWriter>

namespace folio::client {

// Each request asks for the books after the last key seen. This holds only while the rows come in
// ascending key order; in another order books would be skipped or read twice.
QList<ExportedBook> fetchCatalogue(TDMPrincipal& principal) {
    clientdataset::ClientDataSet& batch = principal.cdsExportacao;
    QList<ExportedBook> books;
    qint32 after = 0;
    for (;;) {
        batch.close();
        // The parameter is set while the dataset is closed, so that open() runs with the new key.
        batch.params() = {data::Param{QStringLiteral("DEPOIS"), data::FieldType::Integer,
                                      data::ParamType::Input, Variant(after)}};
        batch.open();
        int read = 0;
        for (batch.first(); !batch.eof(); batch.next()) {
            auto text = [&](const char* name) {
                return batch.fieldByName(QLatin1String(name)).asString().trimmed();
            };
            ExportedBook book;
            book.key = batch.fieldByName(QStringLiteral("IDLIVRO")).asInteger();
            book.title = text("LIVRO");
            book.author = text("AUTOR");
            book.isbn = text("ISBN");
            book.publisher = text("EDITORA");
            book.year = batch.fieldByName(QStringLiteral("ANO")).asInteger();
            book.edition = text("EDICAO");
            book.subject = text("ASSUNTO");
            book.callNumber = text("CLASSIFICACAO");
            book.copies = batch.fieldByName(QStringLiteral("EXEMPLARES")).asInteger();
            books.append(book);
            after = book.key;
            ++read;
        }
        batch.close();
        // A batch that is not full is the last. Were ExportBatch 500, then 1200 books would take
        // three requests (500, 500, 200), and 1000 books three as well, the last one empty.
        if (read < schema::ExportBatch) {
            return books;
        }
    }
}

QByteArray catalogueCsv(const QList<ExportedBook>& books) {
    QString text =
        QStringLiteral("titulo,autor,isbn,editora,ano,edicao,assunto,classificacao,exemplares\r\n");
    for (const ExportedBook& book : books) {
        // The order must match the header above. An unknown year gives an empty cell, but 0 copies
        // is written as "0", for it is a real count.
        const QStringList fields = {book.title,
                                    book.author,
                                    book.isbn,
                                    book.publisher,
                                    book.year > 0 ? QString::number(book.year) : QString(),
                                    book.edition,
                                    book.subject,
                                    book.callNumber,
                                    QString::number(book.copies)};
        QStringList cells;
        for (const QString& field : fields) {
            // Every cell goes through csvField(), the numbers too, so commas and quotes in a title
            // are dealt with in one place.
            cells.append(OverdueReport::csvField(field));
        }
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QByteArray catalogueMarcXml(const QList<ExportedBook>& books) {
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    // Written before the start element, the declaration applies to the collection element that
    // follows and so to all within it.
    out.writeDefaultNamespace(QStringLiteral("http://www.loc.gov/MARC21/slim"));
    out.writeStartElement(QStringLiteral("collection"));
    // Writes one datafield. Empty subfields are left out, and with none left the field is not
    // written at all, so callers need not test for missing values. The two indicators come as one
    // text: "10" gives ind1 "1" and ind2 "0".
    auto field = [&](const QString& tag, const QString& indicators,
                     const QList<QPair<QString, QString>>& subfields) {
        QList<QPair<QString, QString>> present;
        for (const auto& subfield : subfields) {
            if (!subfield.second.isEmpty()) {
                present.append(subfield);
            }
        }
        if (present.isEmpty()) {
            return;
        }
        out.writeStartElement(QStringLiteral("datafield"));
        out.writeAttribute(QStringLiteral("tag"), tag);
        out.writeAttribute(QStringLiteral("ind1"), indicators.left(1));
        out.writeAttribute(QStringLiteral("ind2"), indicators.mid(1, 1));
        for (const auto& [code, value] : present) {
            out.writeStartElement(QStringLiteral("subfield"));
            out.writeAttribute(QStringLiteral("code"), code);
            out.writeCharacters(value);
            out.writeEndElement();
        }
        out.writeEndElement();
    };
    for (const ExportedBook& book : books) {
        out.writeStartElement(QStringLiteral("record"));
        // The lengths stay zero, as XML does not use them. Position 9 is "a" for UTF-8, the
        // encoding QXmlStreamWriter writes into a byte array.
        out.writeTextElement(QStringLiteral("leader"), QStringLiteral("00000nam a2200000 a 4500"));
        out.writeStartElement(QStringLiteral("controlfield"));
        out.writeAttribute(QStringLiteral("tag"), QStringLiteral("001"));
        out.writeCharacters(QString::number(book.key));
        out.writeEndElement();
        field(QStringLiteral("020"), QStringLiteral("  "), {{QStringLiteral("a"), book.isbn}});
        // A call number of the library's own: 090 $a.
        field(QStringLiteral("090"), QStringLiteral("  "),
              {{QStringLiteral("a"), book.callNumber}});
        // "SILVA, J.; SOUZA, M." becomes two authors: the first goes to 100, the second to 700
        // further down. An empty author gives an empty list and neither field.
        const QStringList authors = book.author.split(QStringLiteral("; "), Qt::SkipEmptyParts);
        if (!authors.isEmpty()) {
            field(QStringLiteral("100"), QStringLiteral("1 "), {{QStringLiteral("a"), authors[0]}});
        }
        // The first indicator tells whether the record has a main author entry: "0" without a 100
        // field, "1" with one.
        field(QStringLiteral("245"),
              authors.isEmpty() ? QStringLiteral("00") : QStringLiteral("10"),
              {{QStringLiteral("a"), book.title}});
        field(QStringLiteral("250"), QStringLiteral("  "), {{QStringLiteral("a"), book.edition}});
        field(QStringLiteral("260"), QStringLiteral("  "),
              {{QStringLiteral("b"), book.publisher},
               {QStringLiteral("c"), book.year > 0 ? QString::number(book.year) : QString()}});
        for (const QString& subject :
             book.subject.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            field(QStringLiteral("650"), QStringLiteral(" 4"), {{QStringLiteral("a"), subject}});
        }
        // Starts at 1 because authors[0] is already in 100.
        for (qsizetype i = 1; i < authors.size(); ++i) {
            field(QStringLiteral("700"), QStringLiteral("1 "), {{QStringLiteral("a"), authors[i]}});
        }
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndDocument();
    return xml;
}

} // namespace folio::client
