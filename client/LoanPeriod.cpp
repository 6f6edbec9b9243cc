/*
 * Adds the loan period to the loan's date; a period of zero answers today, whatever that date is.
 */
#include "client/LoanPeriod.h"

namespace folio::client {

QDate expectedReturn(const QDate& lent, const QDate& today, int days) {
    if (days == 0) {
        return today;
    }
    return (lent.isValid() ? lent : today).addDays(days);
}

} // namespace folio::client
