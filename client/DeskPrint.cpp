/*
 * Runs one print job from the choice of printer to the finished page. print sets up the printer,
 * lets the chooser or the dialog change it, sets the paper again and calls the caller's paint
 * function. The chooser is shared by the whole program and stays until setChooser replaces it.
 */
#include "client/DeskPrint.h"

#include "client/PrintedPage.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

namespace folio::client::deskPrint {

namespace {

std::function<bool(QPrinter&)>& chooser() {
    static std::function<bool(QPrinter&)> chosen;
    return chosen;
}

void prepare(QPrinter& printer, const QPageSize& paper) {
    printer.setFullPage(true);
    PrintedPage::prepare(printer, paper);
}

} // namespace

void setChooser(std::function<bool(QPrinter&)> chooser) {
    // Qualified because the parameter hides the function of the same name.
    deskPrint::chooser() = std::move(chooser);
}

void ownersOnly(QPrinter& printer) {
    const QString file = printer.outputFileName();
    // No file name means the output goes to a real printer, with nothing to protect.
    if (file.isEmpty()) {
        return;
    }
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(file)) {
        // Made empty before the printer opens it, so it never is anyone's.
        QFile placeholder(file);
        if (placeholder.open(QIODevice::WriteOnly)) {
            placeholder.setPermissions(own);
            placeholder.close();
        }
    }
    QFile::setPermissions(file, own);
}

bool print(QWidget* owner, const QString& document, const QPageSize& paper,
           const std::function<void(QPrinter&)>& paint) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document);
    prepare(printer, paper);
    bool chosen = false;
    if (chooser()) {
        chosen = chooser()(printer);
    } else {
        QPrintDialog dialog(&printer, owner);
        dialog.setWindowTitle(QStringLiteral("Imprimir %1").arg(document.toLower()));
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (!chosen) {
        return false;
    }
    // The piece's own paper, whatever the dialog was left on.
    prepare(printer, paper);
    // Only after the dialog is the output file known.
    ownersOnly(printer);
    paint(printer);
    ownersOnly(printer);
    return true;
}

} // namespace folio::client::deskPrint
