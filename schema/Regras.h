#pragma once

#include <QDate>

namespace folio::schema {

// The library's circulation rules, the one row of PARAMETROS (migration
// 020-regras made it, with these defaults as its columns' defaults): the
// server checks every save against them, the desk proposes dates with them.
// Where the row is missing, both take these defaults.
struct RegrasDeCirculacao {
    int diasEmprestimo = 0;      // a new line is expected back this many days after the loan
    int diasRenovacao = 7;       // a renewal moves the expected date to today plus this
    int maxRenovacoes = 2;       // the most renewals of one line
    int maxExemplares = 0;       // the most copies one person holds at once; 0: no limit
    bool bloquearAtraso = false; // an overdue copy refuses new lines and renewals
    bool liberarSoAdmin = false; // only ADMIN lends or renews past that block

    bool operator==(const RegrasDeCirculacao&) const = default;
};

// The expected date of a new line of a loan lent on lent (invalid: not
// known), added today, under a loan period of days: today when days is 0,
// else days after the loan's date (after today when it is not known).
inline QDate dataPrevista(const QDate& lent, const QDate& today, int days) {
    if (days == 0) {
        return today;
    }
    return (lent.isValid() ? lent : today).addDays(days);
}

} // namespace folio::schema
