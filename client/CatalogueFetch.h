#pragma once

// Copy cataloguing: the records of a book fetched by ISBN, or by title and
// author, from a library's Z39.50 servers, through YAZ's ZOOM client, and
// read from MARC 21 or UNIMARC into the columns of our catalogue. Nothing
// here knows a window: the book form runs fetchRecords on a worker thread
// of its own. Holds no state; each call is safe on any thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace folio::client {

// A Z39.50 server, as the table CATALOGO_REMOTO holds it.
struct CatalogueTarget {
    QString name;
    QString host;
    int port = 210;
    QString database;
    QString syntax;   // "MARC21" or "UNIMARC"
    QString protocol; // "Z3950" (also when empty) or "SRU"
};

// One record read into our columns; empty texts and a year 0 where the
// record has none. Texts come as the desk keeps them: in capitals, cut to
// their columns' sizes.
struct CatalogueRecord {
    QString title;
    QString author;    // several joined by "; "
    QString publisher; // the first one named
    QString isbn;      // 13 digits, or empty
    int year = 0;
    QString edition;
    QString subject; // several joined by "; "
    QString callNumber;
    QString source; // the target's name
    bool operator==(const CatalogueRecord&) const = default;
};

// What to look for: an ISBN (any form readIsbn takes), or else a title
// with an author (either may be empty, not both).
struct CatalogueQuery {
    QString isbn;
    QString title;
    QString author;
};

struct CatalogueAnswer {
    // Every record found that has a title, target after target.
    QList<CatalogueRecord> records;
    // Records found without a title, left out.
    int untitled = 0;
    // Why a target gave nothing, in Portuguese, naming it: not reached,
    // silent past the time-out, a refused search.
    QStringList failures;
    // The librarian chose "Cancelar" before every target answered.
    bool cancelled = false;
};

// The most records taken from one target.
inline constexpr int MostRecordsPerTarget = 20;

// Asks each target in turn, each with timeoutSeconds to connect and to
// answer each request. cancelled (may be null) is read between requests:
// once set, the rest is left and the answer says so. Blocks the calling
// thread.
CatalogueAnswer fetchRecords(const QList<CatalogueTarget>& targets, const CatalogueQuery& query,
                             int timeoutSeconds, const std::atomic<bool>* cancelled = nullptr);

// A record in MARCXML (as YAZ renders a MARC 21 or UNIMARC record) read into
// our columns; unimarc tells which tags mean what.
CatalogueRecord readMarcXml(const QByteArray& xml, bool unimarc);

// The records of a MARC file, ISO 2709 (MARC 21 in MARC-8 or UTF-8) or
// MARCXML, read as readMarcXml reads one; unreadable (may be null) counts
// the records that could not be decoded (the rest of a damaged ISO 2709 file
// is one).
QList<CatalogueRecord> readMarcFile(const QByteArray& bytes, bool unimarc, int* unreadable);

// The search of query in PQF, the Z39.50 query syntax: an ISBN by the Bib-1
// use attribute 7, a title by 4 and an author by 1003, every term quoted.
QString pqfOf(const CatalogueQuery& query);

// The seconds a fetch waits, from FOLIO_CATALOGO_TIMEOUT (default 10).
int catalogueTimeout();

} // namespace folio::client
