/*
 * Checks the loan rules by reading the whole database and turning each departure into one line of
 * text. Four queries run in turn: the state of every copy, borrowers with repeated holds, holds in
 * situation "T" against the loan lines they name, and open lines against their copy and person.
 * Each goes through database.rows, which gathers the full result before the loop starts, and all
 * add to the same list. Nothing stops at the first breach, so one fault in the data can show up as
 * several texts.
 */
#include "tests/support/LoanInvariant.h"

namespace folio::test {

QStringList loanInvariantBreaches(TestDatabase& database) {
    QStringList breaches;
    // The columns are the copy's id, its stored status, its open lines, its holds in "S", and
    // those of them whose title differs from the copy's. Counting in subqueries keeps copies
    // without loans or holds in the result, with zeros. Joining both tables instead would multiply
    // the counts: two lines and two holds would read as four of each.
    for (const VariantList& copy : database.rows(QStringLiteral(
             "SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.STATUS, "
             "(SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = "
             "LIVRO_ITEM.IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL), "
             "(SELECT COUNT(*) FROM RESERVA WHERE RESERVA.IDLIVRO_ITEM = LIVRO_ITEM.IDLIVRO_ITEM "
             "AND RESERVA.SITUACAO = 'S'), "
             "(SELECT COUNT(*) FROM RESERVA WHERE RESERVA.IDLIVRO_ITEM = LIVRO_ITEM.IDLIVRO_ITEM "
             "AND RESERVA.SITUACAO = 'S' AND RESERVA.IDLIVRO <> LIVRO_ITEM.IDLIVRO) "
             "FROM LIVRO_ITEM ORDER BY 1"))) {
        const int open = copy[2].toInt();
        const int aside = copy[3].toInt();
        // The checks are independent, not a chain. A copy with status "E", two open lines and one
        // hold gives two texts, this one and the one for being out and set aside at once, and then
        // passes the status check because an open line outranks a hold.
        if (open > 1) {
            breaches.append(
                QStringLiteral("copy %1 is out on %2 loans").arg(copy[0].toInt()).arg(open));
        }
        if (aside > 1) {
            breaches.append(QStringLiteral("copy %1 is set aside for %2 holds")
                                .arg(copy[0].toInt())
                                .arg(aside));
        }
        if (open > 0 && aside > 0) {
            breaches.append(
                QStringLiteral("copy %1 is out and set aside at once").arg(copy[0].toInt()));
        }
        if (copy[4].toInt() > 0) {
            breaches.append(QStringLiteral("copy %1 is set aside for a hold of another title")
                                .arg(copy[0].toInt()));
        }
        // Out exactly when it has an open line, set aside exactly when a hold
        // names it, otherwise on the shelf or out of circulation (lost,
        // withdrawn, in repair).
        const QString status = open > 0    ? QStringLiteral("E")
                               : aside > 0 ? QStringLiteral("R")
                                           : QStringLiteral("D");
        const QString stored = copy[1].toString();
        const bool retired = stored == QLatin1String("P") || stored == QLatin1String("B") ||
                             stored == QLatin1String("C");
        // A retired status is accepted only where "D" is expected. A copy stored as "P" with no
        // open line and no hold passes, while the same "P" with one open line is a breach, since
        // "E" is expected.
        if (stored != status && !(retired && status == QLatin1String("D"))) {
            breaches.append(
                QStringLiteral("copy %1 with %2 open lines and %3 holds setting it aside has "
                               "status %4")
                    .arg(copy[0].toInt())
                    .arg(open)
                    .arg(aside)
                    .arg(copy[1].toString()));
        }
    }
    // A borrower holds a title once; a hold met names the loan of its
    // borrower that lent a copy of its title, and no loan line meets two.
    for (const VariantList& twice : database.rows(QStringLiteral(
             "SELECT IDLIVRO, IDPESSOA, COUNT(*) FROM RESERVA WHERE SITUACAO IN ('A', 'S') "
             "GROUP BY IDLIVRO, IDPESSOA HAVING COUNT(*) > 1"))) {
        // The query puts the title first and the text puts the person first, hence the swapped
        // indexes: a row of 7, 3, 2 reads "person 3 holds title 7 2 times". Situations "A" and "S"
        // count together, so one hold in each for the same pair is already a breach.
        breaches.append(QStringLiteral("person %1 holds title %2 %3 times")
                            .arg(twice[1].toInt())
                            .arg(twice[0].toInt())
                            .arg(twice[2].toInt()));
    }
    // The first count finds lines that agree with the hold on loan, copy, borrower and title all
    // at once. A null in any of those columns matches nothing in SQL, so a hold in "T" that names
    // no loan counts zero and is reported.
    for (const VariantList& met : database.rows(QStringLiteral(
             "SELECT RESERVA.IDRESERVA, "
             "(SELECT COUNT(*) FROM EMPRESTIMO_ITEM JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = "
             "EMPRESTIMO_ITEM.IDEMPRESTIMO JOIN LIVRO_ITEM ON LIVRO_ITEM.IDLIVRO_ITEM = "
             "EMPRESTIMO_ITEM.IDLIVRO_ITEM WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO = "
             "RESERVA.IDEMPRESTIMO AND EMPRESTIMO_ITEM.IDLIVRO_ITEM = RESERVA.IDLIVRO_ITEM AND "
             "EMPRESTIMO.IDPESSOA = RESERVA.IDPESSOA AND LIVRO_ITEM.IDLIVRO = RESERVA.IDLIVRO), "
             "(SELECT COUNT(*) FROM RESERVA OUTRA WHERE OUTRA.SITUACAO = 'T' AND "
             "OUTRA.IDEMPRESTIMO = RESERVA.IDEMPRESTIMO AND OUTRA.IDLIVRO_ITEM = "
             "RESERVA.IDLIVRO_ITEM) "
             "FROM RESERVA WHERE RESERVA.SITUACAO = 'T' ORDER BY 1"))) {
        if (met[1].toInt() == 0) {
            breaches.append(QStringLiteral("hold %1 is met by no line of its borrower and title")
                                .arg(met[0].toInt()));
        }
        // The count includes the hold itself, so 1 is the normal value. When two holds share a
        // loan and copy, both see 2 and each is reported.
        if (met[2].toInt() > 1) {
            breaches.append(
                QStringLiteral("hold %1 was met by a line that met another").arg(met[0].toInt()));
        }
    }
    // The left joins keep an open line whose copy or person is gone. The ids are taken from the
    // joined tables, not from the line or loan, so they come back null both for an empty reference
    // and for one that points at no row.
    for (const VariantList& line : database.rows(QStringLiteral(
             "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, LIVRO_ITEM.IDLIVRO_ITEM, PESSOA.IDPESSOA "
             "FROM EMPRESTIMO_ITEM "
             "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
             "LEFT JOIN LIVRO_ITEM ON LIVRO_ITEM.IDLIVRO_ITEM = EMPRESTIMO_ITEM.IDLIVRO_ITEM "
             "LEFT JOIN PESSOA ON PESSOA.IDPESSOA = EMPRESTIMO.IDPESSOA "
             "WHERE EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL ORDER BY 1"))) {
        if (line[1].isBlank()) {
            breaches.append(QStringLiteral("open line %1 has no copy").arg(line[0].toInt()));
        }
        if (line[2].isBlank()) {
            breaches.append(QStringLiteral("open line %1 has no person").arg(line[0].toInt()));
        }
    }
    return breaches;
}

} // namespace folio::test
