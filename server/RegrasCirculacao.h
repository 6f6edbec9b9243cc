#pragma once

#include "platform/db/SqlDataset.h"
#include "schema/Regras.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace folio::server {

// Runs a statement whose rows are read by each, closing it on every path.
void eachRow(db::SqlDataset& statement, const std::function<void(const VariantList&)>& each);

// The library's circulation rules, the one row of PARAMETROS, as the desk
// reads them too.
using Regras = schema::RegrasDeCirculacao;

// An open line past its expected date.
struct Atraso {
    qint32 line = 0;
    qint32 copy = 0;
    QDate expected;
    int days = 0; // days late on the day asked for
};

// What the loan module asks of the database about the rules, inside the
// batch's transaction: the rules, the person of a loan, open copies and overdue
// lines, and the record of a desk lending past a block. Each statement is
// prepared on first use and kept. Used by one loan module, on its thread.
class RegrasCirculacao {
public:
    explicit RegrasCirculacao(db::Connection* connection);

    // The rules as stored now; their defaults (those of the migration) when
    // the row is missing.
    Regras ler();
    // The person of a loan; -1 when there is no such loan.
    qint32 pessoaDoEmprestimo(qint32 loan);
    // How many open lines the person's loans have.
    int exemplaresEmAberto(qint32 person);
    // The person's open lines whose expected date is before day, the most
    // overdue first.
    QList<Atraso> atrasos(qint32 person, const QDate& day);
    // Records that the desk host lent loan to person past the overdue copies
    // described by what; never deleted.
    void registrarLiberacao(qint32 loan, qint32 person, const QString& host, const QString& what);

    // "001 (5 dias), 007 (1 dia)": the copies and how late they are.
    static QString describe(const QList<Atraso>& late);

private:
    db::SqlDataset rules_;
    db::SqlDataset personOfLoan_;
    db::SqlDataset openCopies_;
    db::SqlDataset overdue_;
    db::SqlDataset release_;
};

} // namespace folio::server
