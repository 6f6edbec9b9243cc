#pragma once

#include <QDate>

namespace folio::client {

// The loan period of the desk, setting FOLIO_LOAN_DAYS: how many days after
// the loan date a new loan line is expected back. 0, the default, expects it
// back the day the line is added. Read each time it is needed; a value that
// is not a whole number of days from 0 to MaxLoanDays is an error naming it.
int loanDays();
inline constexpr int MaxLoanDays = 3650;

// The expected return date of a line added today to a loan dated lent
// (invalid: not dated yet, taken as today), for a period of days.
QDate expectedReturn(const QDate& lent, const QDate& today, int days);

} // namespace folio::client
