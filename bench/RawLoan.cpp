/*
 * Saves one loan of consecutively numbered copies with raw SQL. The constructor prepares the
 * statements once; save then runs them in one batch transaction, while the keys are drawn in
 * transactions of their own. The loan and its lines are inserted first and checked afterwards,
 * from the borrower through the copies to the holds, so the checks see the new lines too. A check
 * that fails throws before the commit, and the batch rolls back.
 */
#include "bench/RawLoan.h"

#include "bench/ModuleCalls.h"

#include "platform/variant/Error.h"

#include <QByteArray>
#include <QDate>

#include <set>

namespace folio::bench::raw {

// Parameters are numbered from 0 in the order of the question marks, and save fills them by those
// numbers, so a change to a statement's text must be matched there.
LoanSave::LoanSave(Firebird::IAttachment* attachment, Rules rules)
    : attachment_(attachment), rules_(rules),
      loanKey_(attachment, "SELECT GEN_ID(GEN_IDEMPRESTIMO,1) FROM RDB$DATABASE "),
      lineKey_(attachment, "SELECT GEN_ID(GEN_IDEMPRESTIMO_ITEM,1) FROM RDB$DATABASE ") {
    insertLoan_ = prepareOnce(
        attachment,
        "INSERT INTO \"EMPRESTIMO\" (\"IDEMPRESTIMO\", \"IDPESSOA\", \"DATA_EMPRESTIMO\") "
        "VALUES (?, ?, ?)");
    insertLine_ = prepareOnce(
        attachment,
        "INSERT INTO \"EMPRESTIMO_ITEM\" (\"IDEMPRESTIMO_ITEM\", \"IDEMPRESTIMO\", "
        "\"IDLIVRO_ITEM\", \"DATA_PREVISTA\", \"DATA_DEVOLUCAO\") VALUES (?, ?, ?, ?, ?)");
    // The borrower is locked, as the loan module locks it.
    personExists_ = prepareOnce(
        attachment, "SELECT PESSOA.IDPESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = ? WITH LOCK");
    datesOfLoan_ = prepareOnce(
        attachment, "SELECT EMPRESTIMO_ITEM.IDLIVRO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, "
                    "EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.DATA_DEVOLUCAO, "
                    "EMPRESTIMO.DATA_EMPRESTIMO FROM EMPRESTIMO_ITEM "
                    "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
                    "WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO = ?");
    lockCopy_ = prepareOnce(attachment, "SELECT LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM "
                                        "WHERE LIVRO_ITEM.IDLIVRO_ITEM = ? WITH LOCK");
    // A PLAN that names an index can be prepared only if that index exists; without it the
    // constructor fails, not a later save.
    openLines_ = prepareOnce(
        attachment, "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO FROM "
                    "EMPRESTIMO_ITEM WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = ? AND "
                    "EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
                    "PLAN SORT (EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA)) "
                    "ORDER BY EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM");
    status_ = prepareOnce(attachment,
                          "UPDATE LIVRO_ITEM SET STATUS = ? WHERE LIVRO_ITEM.IDLIVRO_ITEM = ?");
    readRules_ = prepareOnce(
        attachment, "SELECT PARAMETROS.DIAS_EMPRESTIMO, PARAMETROS.DIAS_RENOVACAO, "
                    "PARAMETROS.MAX_RENOVACOES, PARAMETROS.MAX_EXEMPLARES, "
                    "PARAMETROS.BLOQUEAR_ATRASO FROM PARAMETROS WHERE PARAMETROS.IDPARAMETROS = 1");
    // The borrower's open lines, from her loans, as the loan module reads them.
    openCopies_ = prepareOnce(
        attachment,
        "SELECT COUNT(*) FROM EMPRESTIMO "
        "JOIN EMPRESTIMO_ITEM ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
        "WHERE EMPRESTIMO.IDPESSOA = ? AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
        "PLAN JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
        "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))");
    overdue_ = prepareOnce(
        attachment,
        "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDLIVRO_ITEM, "
        "EMPRESTIMO_ITEM.DATA_PREVISTA FROM EMPRESTIMO "
        "JOIN EMPRESTIMO_ITEM ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
        "WHERE EMPRESTIMO.IDPESSOA = ? AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
        "AND EMPRESTIMO_ITEM.DATA_PREVISTA < ? "
        "PLAN SORT (JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
        "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))) "
        "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.IDLIVRO_ITEM");
    // What the holds read of a batch (server/Reservas.cpp): before the
    // copies are locked, each copy's title and the copies set aside for it;
    // once they are, each title's holds set aside and first waiting.
    titleAndAside_ = prepareOnce(
        attachment,
        "SELECT CAST(LIVRO_ITEM.IDLIVRO AS BIGINT), RESERVA.IDLIVRO_ITEM FROM LIVRO_ITEM "
        "LEFT JOIN RESERVA ON RESERVA.IDLIVRO = LIVRO_ITEM.IDLIVRO AND RESERVA.SITUACAO = 'S' "
        "WHERE LIVRO_ITEM.IDLIVRO_ITEM = ?");
    const char* holdColumns = "RESERVA.IDRESERVA, RESERVA.IDPESSOA, RESERVA.ORDEM, "
                              "RESERVA.SITUACAO, RESERVA.SUSPENSA_ATE, RESERVA.IDLIVRO_ITEM, "
                              "RESERVA.RETIRAR_ATE FROM RESERVA ";
    // The inner select keeps FIRST 8 and ORDER BY to the 'A' rows, while the 'S' rows all come
    // back. The title is therefore needed as a parameter twice.
    holds_ = prepareOnce(
        attachment,
        (QByteArray("SELECT ") + holdColumns +
         "WHERE RESERVA.IDLIVRO = ? AND RESERVA.SITUACAO = 'S' UNION ALL SELECT FILA.* FROM "
         "(SELECT FIRST 8 " +
         holdColumns +
         "WHERE RESERVA.IDLIVRO = ? AND RESERVA.SITUACAO = 'A' ORDER BY "
         "RESERVA.ORDEM) FILA")
            .constData());
}

void LoanSave::save(int firstCopy, int lines, int person) {
    // Taken once, so the loan date and the due dates agree even if midnight passes during the
    // save.
    const int today = firebirdDate(QDate::currentDate());
    Transaction batch(attachment_);
    const int key = int(loanKey_.draw());
    insertLoan_->setInt(0, key);
    insertLoan_->setInt(1, person);
    insertLoan_->setDate(2, today);
    insertLoan_->execute(batch.get());
    for (int i = 0; i < lines; ++i) {
        insertLine_->setInt(0, int(lineKey_.draw()));
        insertLine_->setInt(1, key);
        insertLine_->setInt(2, firstCopy + i);
        // Dates are day numbers, so a loan made on day 60000 falls due on day 60014.
        insertLine_->setDate(3, today + 14);
        // A null DATA_DEVOLUCAO is what makes the line count as open in the queries below.
        insertLine_->setNull(4);
        insertLine_->execute(batch.get());
    }
    // The values read are not used here; rules_ decides which of the checks below run.
    readRules_->fetchAll(batch.get());
    personExists_->setInt(0, person);
    if (personExists_->fetchAll(batch.get()) != 1) {
        throw Error(QStringLiteral("the person %1 does not exist").arg(person));
    }
    if (rules_.limit) {
        openCopies_->setInt(0, person);
        openCopies_->fetchAll(batch.get());
    }
    // The lines just inserted fall due in 14 days, so they cannot match; a single older open line
    // due before today is enough to refuse the loan.
    if (rules_.block) {
        overdue_->setInt(0, person);
        overdue_->setDate(1, today);
        if (overdue_->fetchAll(batch.get()) != 0) {
            throw Error(QStringLiteral("the person %1 has copies overdue").arg(person));
        }
    }
    datesOfLoan_->setInt(0, key);
    if (datesOfLoan_->fetchAll(batch.get()) != lines) {
        throw Error(QStringLiteral("the raw loan lost lines"));
    }
    // Each title is kept once: copies of titles 7, 7 and 9 lead to two reads of holds, not three.
    std::set<int> titles;
    for (int i = 0; i < lines; ++i) {
        titleAndAside_->setInt(0, firstCopy + i);
        // The left join gives a row even when nothing is set aside for the title, and several when
        // more than one hold is, so only 0 means that the copy is missing.
        if (titleAndAside_->fetchAll(batch.get()) == 0) {
            throw Error(QStringLiteral("the copy %1 does not exist").arg(firstCopy + i));
        }
        // The query casts the title to BIGINT because fetchedInt64 copies eight bytes.
        titles.insert(int(titleAndAside_->fetchedInt64()));
    }
    for (int i = 0; i < lines; ++i) {
        const int copy = firstCopy + i;
        // WITH LOCK locks the row as it is fetched and holds it until the batch ends. Going up by
        // key, saves with overlapping ranges lock their shared copies in the same order.
        lockCopy_->setInt(0, copy);
        if (lockCopy_->fetchAll(batch.get()) != 1) {
            throw Error(QStringLiteral("the copy %1 does not exist").arg(copy));
        }
        openLines_->setInt(0, copy);
        // The line inserted above is itself open, so a free copy has exactly 1; a copy still out
        // on another loan has 2 and is refused.
        if (openLines_->fetchAll(batch.get()) != 1) {
            throw Error(QStringLiteral("the copy %1 was already out").arg(copy));
        }
        status_->setText(0, "E");
        status_->setInt(1, copy);
        status_->execute(batch.get());
    }
    for (int title : titles) {
        holds_->setInt(0, title);
        holds_->setInt(1, title);
        holds_->fetchAll(batch.get());
    }
    batch.commit();
}

} // namespace folio::bench::raw
