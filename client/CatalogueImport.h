#pragma once

// The files of an existing catalogue read into the lines of an import
// (schema::ImportLine): CSV in UTF-8 or Windows-1252, its fields separated by
// ";" or ",", with a header row naming the columns. Nothing here knows a
// window or the server. Holds no state.

#include "schema/Contract.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace folio::client {

struct CsvFile {
    QString encoding; // "UTF-8" or "Windows-1252"
    QChar separator;
    QList<QStringList> rows; // the header first; each row with its number below
    QList<qint32> numbers;   // the line of the file each row starts on
};

// Reads bytes as CSV: UTF-8 when they are valid UTF-8 (a byte order mark is
// dropped), else Windows-1252; the separator is the one of ";" and "," that
// the first line has more of; fields may be quoted with '"' (a quote inside
// doubled) and then hold separators and line breaks.
CsvFile readCsv(const QByteArray& bytes);

// The lines of a CSV file of books, by the names of its header: título
// (title), autor (author), isbn, editora (publisher), ano (year), assunto
// (subject), classificação (call number) and exemplares (copies), in any
// order, case and accents aside; other columns are ignored. Throws
// folio::Error, in Portuguese, when the header names no title or a column
// twice.
QList<schema::ImportLine> bookLines(const CsvFile& file);

// The lines of a CSV file of readers: pessoa (or nome), endereço, bairro,
// cidade, estado (or uf) and telefone, as bookLines reads its columns.
// Throws folio::Error when the header names no person.
QList<schema::PersonLine> personLines(const CsvFile& file);

// A whole file to import, as the command line and the form "Importar" read
// it: MARCXML, or ISO 2709 (its first record's length in five digits), one
// copy a record, UNIMARC when unimarc says so; anything else CSV, of books,
// or of readers when persons. Throws folio::Error, in Portuguese, when a
// MARC record cannot be read or the CSV's header is wrong.
struct ImportFile {
    QString encoding; // "MARC", "UTF-8" or "Windows-1252"
    QString unit;     // "registro" or "linha", as the lines are told
    QList<schema::ImportLine> lines;
    QList<schema::PersonLine> persons;
};
ImportFile readImportFile(const QByteArray& bytes, bool persons, bool unimarc);

} // namespace folio::client
