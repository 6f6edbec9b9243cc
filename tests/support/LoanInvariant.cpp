/*
 * Reads a library database back and reports, as plain text, where its loans and copies contradict
 * each other. One query starts from the copies and compares each one's status with its count of
 * open lines; a second starts from the open lines and looks for the copy and person they point to.
 * Both passes append to one list, so a single call shows the breaches of both.
 */
#include "tests/support/LoanInvariant.h"

namespace folio::test {

QStringList loanInvariantBreaches(TestDatabase& database) {
    QStringList breaches;
    for (const VariantList& copy : database.rows(QStringLiteral(
             "SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.STATUS, "
             "(SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = "
             "LIVRO_ITEM.IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL) "
             "FROM LIVRO_ITEM ORDER BY 1"))) {
        const int open = copy[2].toInt();
        if (open > 1) {
            breaches.append(
                QStringLiteral("copy %1 is out on %2 loans").arg(copy[0].toInt()).arg(open));
        }
        // The expected status is worked out from the open lines alone. A copy with 2 open lines
        // and status "D" therefore yields two texts, one for the count and one for the status.
        const QString status = open > 0 ? QStringLiteral("E") : QStringLiteral("D");
        if (copy[1].toString() != status) {
            breaches.append(QStringLiteral("copy %1 with %2 open lines has status %3")
                                .arg(copy[0].toInt())
                                .arg(open)
                                .arg(copy[1].toString()));
        }
    }
    // The LEFT JOINs keep a line whose copy or person row is gone and leave that column Null,
    // which the checks below look for; an inner join would drop exactly those lines.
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
