#pragma once

#include "client/Receipt.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace folio::client {

class TDMEmprestimo;

// The desk's two slips and how they are offered. Used on the
// user-interface thread.
namespace receipts {

// The loan in DMEmprestimo's cdsEmprestimo, as saved: the borrower, the
// loan's key and date, and each of its copies still out with its title and
// expected date, by copy key.
Receipt ofLoan(const TDMEmprestimo& module);

// The returns of one visit to "Devolução", each as its list shows it:
// copy key, title, borrower, expected date, return date (and days late).
Receipt ofReturns(const QList<QStringList>& returns);

// Gives each entry of receipt its copy's author and call number, read as
// the copy's label reads them (dspEtiquetas); a copy that cannot be read
// (gone, or the server unreachable) keeps its entry without them, so that
// the slip still prints.
void addCatalogue(Receipt& receipt, TDMEmprestimo& module);

// Prints receipt on the desk's receipt paper through the print dialog;
// answers whether it printed (false when the dialog was cancelled).
bool print(QWidget* owner, const Receipt& receipt);

// After a loan was saved: asks "Imprimir comprovante ?" and, on Yes,
// prints the loan's slip, with its copies' authors and call numbers.
void offerLoanReceipt(QWidget* owner, TDMEmprestimo& module);

} // namespace receipts

} // namespace folio::client
