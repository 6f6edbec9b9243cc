#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/Estatisticas.h"

#include <QString>

namespace folio::server {

class Servidor;

// dspEstatisticas: the library's figures (schema/Estatisticas.h). A data
// request names the report, its period and the part; the fetch that follows
// delivers that table, counted by the database in one statement whose
// values are bound parameters, through the indexes of the loans' dates.
// Before any request it delivers the collection of the current year.
//
// Served to the roles ADMIN and BALCAO, and where no login is asked (the
// embedded engine): the counter reports how the library is used, and every
// figure but the overdue lines, which the counter's overdue list shows
// already, is a count that names nobody. Any other role is refused before
// anything is read. The figures are only read: a save is refused (the
// dataset declares no fields, which the provider takes for a dataset it
// writes nothing into). Used by one module, on its link's thread.
class EstatisticasProvider {
public:
    explicit EstatisticasProvider(Servidor& servidor);

    db::SqlDataset sqlEstatisticas;
    provider::DataSetProvider dspEstatisticas;

    Variant dspEstatisticasDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

    // The statement of a report's part, with its parameters :DE and :ATE
    // (the period), or :DIA (the overdue report's day) alone.
    static QString statement(schema::StatsReport report, int part);
    // The day the overdue report counts on for a period ending on last:
    // last, or today when last is later.
    static QDate overdueDay(const QDate& last);

private:
    void admitir() const;
    void select(const schema::StatsRequest& request);

    Servidor& servidor_;
};

} // namespace folio::server
