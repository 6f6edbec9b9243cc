#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace folio::client {

class TDMPrincipal;

// One book as the catalogue takes it out (dspExportacao).
struct ExportedBook {
    qint32 key = 0;
    QString title, author, isbn, publisher, edition, subject, callNumber;
    int year = 0;
    int copies = 0;
};

// Every book of the catalogue, in key order, fetched in batches through
// principal's cdsExportacao.
QList<ExportedBook> fetchCatalogue(TDMPrincipal& principal);

// The books as CSV (UTF-8, ",", the header titulo, autor, isbn, editora,
// ano, edicao, assunto, classificacao, exemplares: what --import reads), a
// cell a spreadsheet could take for a formula marked with a "'" as the
// overdue list's are; or as MARC 21 in MARCXML (UTF-8; 001 the key, 020,
// 100/700, 245, 250, 260 $b $c, 650, 090).
QByteArray catalogueCsv(const QList<ExportedBook>& books);
QByteArray catalogueMarcXml(const QList<ExportedBook>& books);

} // namespace folio::client
