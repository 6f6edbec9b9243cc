#pragma once

#include <QDate>

namespace folio::client {

// The loan period is the library's rule DIAS_EMPRESTIMO (PARAMETROS), the
// same at every desk; the desk setting FOLIO_LOAN_DAYS is no longer read.

// The expected return date of a line added today to a loan dated lent
// (invalid: not dated yet, taken as today), for a period of days.
QDate expectedReturn(const QDate& lent, const QDate& today, int days);

} // namespace folio::client
