#pragma once

#include <QPageSize>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace folio::client {

// Printing one of the desk's pieces (a receipt, a borrower's card) through
// the system's print dialog, a PDF file being one of its printers, on paper
// of the piece's own size without margins. Used on the user-interface thread.
namespace deskPrint {

// Asks for the printer and, unless the dialog is cancelled, paints on it;
// answers whether it printed. Cancelling prints nothing and says nothing.
bool print(QWidget* owner, const QString& document, const QPageSize& paper,
           const std::function<void(QPrinter&)>& paint);

// When printer prints to a file (a PDF chosen in the dialog), that file is
// made the owner's only (0600, whatever the umask): call it before painting,
// which then writes into the file already made so, and again after.
void ownersOnly(QPrinter& printer);

// The printer chooser print uses: the print dialog, false when cancelled.
// Tests put their own here; an empty function restores the dialog.
void setChooser(std::function<bool(QPrinter&)> chooser);

} // namespace deskPrint

} // namespace folio::client
