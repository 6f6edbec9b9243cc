#include "client/LoanPeriod.h"

#include "platform/variant/Setting.h"

namespace folio::client {

int loanDays() {
    return int(wholeNumberSetting("FOLIO_LOAN_DAYS", 0, 0, MaxLoanDays));
}

QDate expectedReturn(const QDate& lent, const QDate& today, int days) {
    if (days == 0) {
        return today;
    }
    return (lent.isValid() ? lent : today).addDays(days);
}

} // namespace folio::client
