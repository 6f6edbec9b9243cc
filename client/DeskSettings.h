#pragma once

#include <QString>

namespace folio::client {

// What one desk remembers between sessions (QSettings, organisation
// "Folio", application "ClientFolio"): the library's name printed on
// labels, cards and receipts, the last label format and first position
// used, and the receipts' paper. Used on the user-interface thread.
namespace deskSettings {

// "biblioteca/nome"; "Biblioteca" when never set.
QString libraryName();
void setLibraryName(const QString& name);

// "etiquetas/formato" (a LabelFormat's name, "a4-3x10" when never set) and
// "etiquetas/posicao" (from 1; 1 when never set).
QString labelFormat();
int labelPosition();
void rememberLabels(const QString& format, int position);

// "comprovante/papel": "80mm" (a receipt printer's roll, the default) or "a4".
QString receiptPaper();
void setReceiptPaper(const QString& paper);

} // namespace deskSettings

} // namespace folio::client
