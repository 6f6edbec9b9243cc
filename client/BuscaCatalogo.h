#pragma once

#include "client/CatalogueFetch.h"

#include <QWidget>

#include <functional>

namespace folio::client {

class TDMPrincipal;

// "Buscar" of the book form: the record of the book being typed fetched from
// the library's Z39.50 servers (DMPrincipal's cdsCatalogos), by the ISBN of
// the book, or else by its title and author. The fetch runs on a worker
// thread; after half a second a box says what is asked, with the busy cursor
// and "Cancelar", which gives the desk back at once and drops what comes
// later. Several records: the librarian chooses one from a list. The chosen
// record fills title, author, ISBN, year, edition, subject and call number,
// and the publisher, matched by name to one that is stored or, on Yes,
// stored as a new one; the book is not saved, so the librarian checks it
// first. A time-out, no record, a record without title or no server to ask:
// a box says so in Portuguese and nothing is filled. Used on the
// user-interface thread.
class BuscaCatalogo {
public:
    BuscaCatalogo(QWidget* form, TDMPrincipal* principal);

    // Fetches and fills the book in edit or insert; answers whether a record
    // was filled.
    bool buscar();

    // Where the records come from: the servers of cdsCatalogos unless a test
    // sets others.
    std::function<QList<CatalogueTarget>()> targets;

private:
    QList<CatalogueTarget> storedTargets();
    // Runs the fetch on a worker thread; an empty answer with cancelled set
    // when the librarian chose "Cancelar".
    CatalogueAnswer fetch(const QList<CatalogueTarget>& targets, const CatalogueQuery& query);
    // The record chosen of several, or -1.
    int choose(const QList<CatalogueRecord>& records);
    void fill(const CatalogueRecord& record);
    void fillPublisher(const QString& name);

    QWidget* form_;
    TDMPrincipal* DMPrincipal;
};

} // namespace folio::client
