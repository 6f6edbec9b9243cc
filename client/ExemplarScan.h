#pragma once

#include <QString>

namespace folio::client {

class TDMEmprestimo;

// The loan form's box "Exemplar :": a copy key read by a scanner (which
// types the digits and Enter) or typed, added at once as a line of the loan
// being edited, with its title; the data module's insert rule gives the
// line its key and expected date. A loan in browse state goes into edit,
// as "Adicionar ->" does.
//
// Answers the refusal, in Portuguese and naming the copy, when nothing was
// added: no loan open, a borrower's card (ScanCode.h), a key that is not a
// number, a copy that does not exist, is out, is lost, withdrawn or in repair,
// or already is a line of this loan. Answers an empty text when the line was added. Failures of the
// server reach the caller. Used on the user-interface thread.
QString lendScannedCopy(TDMEmprestimo& module, const QString& typed);

// A copy or person key as its label and card show it: six digits.
QString keyShown(qint32 key);

} // namespace folio::client
