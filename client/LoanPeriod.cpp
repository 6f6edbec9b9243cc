#include "client/LoanPeriod.h"

#include "schema/Regras.h"

namespace folio::client {

QDate expectedReturn(const QDate& lent, const QDate& today, int days) {
    // The server's own rule, for the lines a desk sends without a date.
    return schema::dataPrevista(lent, today, days);
}

} // namespace folio::client
