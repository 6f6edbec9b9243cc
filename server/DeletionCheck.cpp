/*
 * Refuses the deletion of a person, a copy or a book while an open loan line or a live hold still
 * names it. The three public checks go the same way: rowsFor locks the person or the copies, a
 * second query looks for loan lines without a return date, a third for holds, and the first of
 * these two to find rows ends in an Error whose Portuguese text names the keys found. Nothing is
 * changed here, and a normal return is the permission to go on. The locks last as long as the
 * transaction, so check and deletion must share one.
 */
#include "server/DeletionCheck.h"

#include "platform/db/SqlDataset.h"
#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"
#include "server/RowLock.h"

#include <QStringList>

namespace folio::server {

namespace {

// The open lines of a person, a copy and a book are read through their own
// indexes, whatever the index statistics say: left to the optimizer, a new
// database walks every open line of the library (IX_EMPRESTIMO_ITEM_ATRASO)
// for the return date's IS NULL, or every line in the order asked for.
const QString CopiesOutOfPerson = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDLIVRO_ITEM FROM EMPRESTIMO_ITEM "
    "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
    "WHERE EMPRESTIMO.IDPESSOA = :IDPESSOA AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "PLAN SORT (JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
    "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))) "
    "ORDER BY EMPRESTIMO_ITEM.IDLIVRO_ITEM");
// Ordered by loan because the refusal names just the first row.
const QString LoansOfCopy = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO FROM EMPRESTIMO_ITEM "
    "WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "PLAN SORT (EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA)) "
    "ORDER BY EMPRESTIMO_ITEM.IDEMPRESTIMO");
// The copies are locked in key order, so that two transactions locking the same book's copies
// queue up instead of each holding a row the other waits for.
const QString LockCopiesOfBook = QStringLiteral(
    "SELECT LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM WHERE LIVRO_ITEM.IDLIVRO = :IDLIVRO "
    "ORDER BY LIVRO_ITEM.IDLIVRO_ITEM WITH LOCK");
// DISTINCT gives a copy one row however many open lines name it, so that the number in the message
// counts copies, not lines.
const QString CopiesOutOfBook =
    QStringLiteral("SELECT DISTINCT EMPRESTIMO_ITEM.IDLIVRO_ITEM FROM EMPRESTIMO_ITEM "
                   "JOIN LIVRO_ITEM ON LIVRO_ITEM.IDLIVRO_ITEM = EMPRESTIMO_ITEM.IDLIVRO_ITEM "
                   "WHERE LIVRO_ITEM.IDLIVRO = :IDLIVRO AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
                   "PLAN SORT (JOIN (LIVRO_ITEM INDEX (FK_LIVRO_ITEM_LIVRO), "
                   "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA))) "
                   "ORDER BY EMPRESTIMO_ITEM.IDLIVRO_ITEM");

// The holds that a deletion would strand: still waiting, or with a copy set aside.
const QString HoldsOfPerson =
    QStringLiteral("SELECT RESERVA.IDRESERVA FROM RESERVA WHERE RESERVA.IDPESSOA = :IDPESSOA "
                   "AND RESERVA.SITUACAO IN ('A', 'S') ORDER BY RESERVA.IDRESERVA");
// Only 'S' matters for a copy, since that is the state in which a hold has this copy set aside;
// waiting holds are found by book or person. The LEFT JOIN keeps a hold whose person row is not
// found, so the refusal still stands, with an empty name.
const QString HoldOfCopy =
    QStringLiteral("SELECT RESERVA.IDRESERVA, PESSOA.PESSOA FROM RESERVA "
                   "LEFT JOIN PESSOA ON PESSOA.IDPESSOA = RESERVA.IDPESSOA "
                   "WHERE RESERVA.IDLIVRO_ITEM = :IDLIVRO_ITEM AND RESERVA.SITUACAO = 'S'");
const QString HoldsOfBook =
    QStringLiteral("SELECT RESERVA.IDRESERVA FROM RESERVA WHERE RESERVA.IDLIVRO = :IDLIVRO "
                   "AND RESERVA.SITUACAO IN ('A', 'S') ORDER BY RESERVA.IDRESERVA");

QString keyText(qint32 key) {
    return schema::keyText(key);
}

QString copyText(qint32 copy) {
    return schema::keyText(copy);
}

// The rows of sql, whose one parameter name takes key; locked when lock.
QList<VariantList> rowsFor(db::Connection& connection, const QString& sql, const QString& name,
                           qint32 key, bool lock) {
    // A new statement for each call: no parameter or open cursor carries over from one query to
    // the next.
    db::SqlDataset statement(&connection, QStringLiteral("deletionCheck"));
    statement.setCommandText(sql);
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(key);
    return lock ? lockedRows(statement) : rowsOf(statement);
}

// "2 exemplares emprestados (007, 010)" for the copies of rows' first column.
QString copiesOut(const QList<VariantList>& rows) {
    QStringList copies;
    for (const VariantList& row : rows) {
        copies.append(copyText(row[0].toInt()));
    }
    const QString count = rows.size() == 1
                              ? QStringLiteral("1 exemplar emprestado")
                              : QStringLiteral("%1 exemplares emprestados").arg(rows.size());
    return QStringLiteral("%1 (%2)").arg(count, copies.join(QStringLiteral(", ")));
}

// Added after arg has filled the message, and for loans only; holdsActive brings its own advice.
const QString ReturnFirst = QStringLiteral("; registre a devolução antes de excluir");

// "2 reservas ativas (000004, 000009); cancele-as antes de excluir".
QString holdsActive(const QList<VariantList>& rows) {
    QStringList keys;
    for (const VariantList& row : rows) {
        keys.append(keyText(row[0].toInt()));
    }
    const QString which = keys.join(QStringLiteral(", "));
    // In the singular %1 is the key itself. In the plural the first arg puts the count in %1 and
    // the second the keys in %2, so the order of the two calls matters.
    return rows.size() == 1
               ? QStringLiteral("1 reserva ativa (%1); cancele-a antes de excluir").arg(which)
               : QStringLiteral("%1 reservas ativas (%2); cancele-as antes de excluir")
                     .arg(rows.size())
                     .arg(which);
}

} // namespace

void refuseDeletingPersonWithLoans(db::Connection& connection, qint32 person) {
    const QString key = QStringLiteral("IDPESSOA");
    // The lock comes before both reads: taken later, it would let a loan saved between the read
    // and the lock go unseen. Its rows are not looked at.
    rowsFor(connection, LockPersonRow, key, person, true);
    const QList<VariantList> out = rowsFor(connection, CopiesOutOfPerson, key, person, false);
    if (!out.isEmpty()) {
        throw Error(QStringLiteral("A pessoa %1 tem %2").arg(keyText(person), copiesOut(out)) +
                    ReturnFirst);
    }
    // Loans are reported before holds, so a person with both hears of the holds only once the
    // copies are back.
    const QList<VariantList> holds = rowsFor(connection, HoldsOfPerson, key, person, false);
    if (!holds.isEmpty()) {
        throw Error(QStringLiteral("A pessoa %1 tem %2").arg(keyText(person), holdsActive(holds)));
    }
}

void refuseDeletingCopyOnLoan(db::Connection& connection, qint32 copy) {
    const QString key = QStringLiteral("IDLIVRO_ITEM");
    rowsFor(connection, LockCopyRow, key, copy, true);
    const QList<VariantList> loans = rowsFor(connection, LoansOfCopy, key, copy, false);
    if (!loans.isEmpty()) {
        throw Error(QStringLiteral("O exemplar %1 está emprestado (empréstimo %2)")
                        .arg(copyText(copy), keyText(loans.first()[0].toInt())) +
                    ReturnFirst);
    }
    const QList<VariantList> aside = rowsFor(connection, HoldOfCopy, key, copy, false);
    if (!aside.isEmpty()) {
        // One arg call with three texts fills the markers in a single pass, so a person's name
        // that contains something like %1 is left as it is.
        throw Error(QStringLiteral("O exemplar %1 está separado para a reserva %2 de %3; cancele a "
                                   "reserva antes de excluir")
                        .arg(copyText(copy), keyText(aside.first()[0].toInt()),
                             aside.first()[1].toString()));
    }
}

void refuseDeletingBookWithCopiesOut(db::Connection& connection, qint32 book) {
    const QString key = QStringLiteral("IDLIVRO");
    rowsFor(connection, LockCopiesOfBook, key, book, true);
    const QList<VariantList> out = rowsFor(connection, CopiesOutOfBook, key, book, false);
    if (!out.isEmpty()) {
        throw Error(QStringLiteral("O livro %1 tem %2").arg(keyText(book), copiesOut(out)) +
                    ReturnFirst);
    }
    // Looked up by title, as a reader may be waiting for a book none of whose copies is out.
    const QList<VariantList> holds = rowsFor(connection, HoldsOfBook, key, book, false);
    if (!holds.isEmpty()) {
        throw Error(QStringLiteral("O livro %1 tem %2").arg(keyText(book), holdsActive(holds)));
    }
}

} // namespace folio::server
