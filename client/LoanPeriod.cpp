#include "client/LoanPeriod.h"

#include "platform/variant/Error.h"

namespace folio::client {

int loanDays() {
    const QString text = qEnvironmentVariable("FOLIO_LOAN_DAYS").trimmed();
    if (text.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int days = text.toInt(&ok);
    if (!ok || days < 0 || days > MaxLoanDays) {
        throw Error(QStringLiteral("FOLIO_LOAN_DAYS deve ser um número de dias de 0 a %1, "
                                   "não \"%2\" !")
                        .arg(MaxLoanDays)
                        .arg(text));
    }
    return days;
}

QDate expectedReturn(const QDate& lent, const QDate& today, int days) {
    if (days == 0) {
        return today;
    }
    return (lent.isValid() ? lent : today).addDays(days);
}

} // namespace folio::client
