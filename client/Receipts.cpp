/*
 * Builds the loan and return slips as plain Receipt values and sends them to the printer. ofLoan()
 * reads the loan module's datasets and ofReturns() the rows of a list; both leave the bylines
 * empty. offerLoanReceipt() runs the whole path for a loan: build, ask, fill in the bylines,
 * print. That order matters, because a byline makes its entry taller and print() takes the paper's
 * length from the receipt it is given.
 */
#include "client/Receipts.h"

#include "client/DeskPrint.h"
#include "client/DeskSettings.h"
#include "client/ExemplarScan.h"
#include "client/LabelSource.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

#include <QPrinter>

#include <algorithm>

namespace folio::client::receipts {

namespace {

QString shownDate(const Variant& day) {
    return QLocale().toString(day.toDate(), QLocale::ShortFormat);
}

} // namespace

Receipt ofLoan(const TDMEmprestimo& module) {
    Receipt receipt;
    receipt.library = deskSettings::libraryName();
    receipt.heading = QStringLiteral("Comprovante de Empréstimo");
    receipt.about << QStringLiteral("Leitor : %1 %2")
                         .arg(keyShown(module.cdsEmprestimoIDPESSOA->asInteger()),
                              module.cdsEmprestimoPESSOA->asString())
                  << QStringLiteral("Empréstimo : %1 de %2")
                         .arg(keyShown(module.cdsEmprestimoIDEMPRESTIMO->asInteger()),
                              shownDate(module.cdsEmprestimoDATA_EMPRESTIMO->value()));
    const clientdataset::ClientDataSet& lines = module.cdsEmprestimo_Item;
    for (int row = 0; row < lines.recordCount(); ++row) {
        // A return date means the copy is back already, so a loan with three copies, one of them
        // returned, lists two.
        if (!lines.valueInRow(row, *module.cdsEmprestimo_ItemDATA_DEVOLUCAO).isBlank()) {
            continue;
        }
        // The initialiser stops at when, so byline stays empty until addCatalogue() fills it.
        receipt.entries.append(
            {lines.valueInRow(row, *module.cdsEmprestimo_ItemIDLIVRO_ITEM).toInt(),
             lines.valueInRow(row, *module.cdsEmprestimo_ItemLIVRO).toString(),
             QStringLiteral("Devolver até %1")
                 .arg(shownDate(lines.valueInRow(row, *module.cdsEmprestimo_ItemDATA_PREVISTA)))});
    }
    // New lines go before the current one: the slip lists them by copy key.
    std::sort(receipt.entries.begin(), receipt.entries.end(),
              [](const Receipt::Entry& a, const Receipt::Entry& b) { return a.copy < b.copy; });
    return receipt;
}

Receipt ofReturns(const QList<QStringList>& returns) {
    Receipt receipt;
    receipt.library = deskSettings::libraryName();
    receipt.heading = QStringLiteral("Comprovante de Devolução");
    QStringList borrowers;
    for (const QStringList& line : returns) {
        // Borrowers are named once, in the order they first appear: rows for A, B and A give "A,
        // B".
        if (!borrowers.contains(line.value(2))) {
            borrowers.append(line.value(2));
        }
    }
    receipt.about << QStringLiteral("Leitor : %1").arg(borrowers.join(QStringLiteral(", ")));
    for (const QStringList& line : returns) {
        QString when = QStringLiteral("Devolvido em %1").arg(line.value(4));
        // The list says "no prazo", or the days late ("3 dias").
        if (line.value(5).front().isDigit()) {
            when += QStringLiteral(" (atraso : %1)").arg(line.value(5));
        }
        receipt.entries.append({line.value(0).toInt(), line.value(1), when});
    }
    return receipt;
}

void addCatalogue(Receipt& receipt, TDMEmprestimo& module) {
    for (Receipt::Entry& entry : receipt.entries) {
        // The try stands inside the loop so that one copy's failure leaves the others their
        // bylines.
        try {
            schema::LabelRequest request;
            // A range of one copy, so the first label answered is this entry's.
            request.first = entry.copy;
            request.last = entry.copy;
            const QList<CopyLabel> labels = labelSource::fetch(module, request);
            if (labels.isEmpty()) {
                continue;
            }
            QStringList parts;
            for (const QString& part : {labels.first().author, labels.first().callNumber}) {
                if (!part.trimmed().isEmpty()) {
                    parts.append(part.trimmed());
                }
            }
            // With one part blank the separator is left out; with both blank the byline is empty
            // and paint() skips its line.
            entry.byline = parts.join(QStringLiteral(" · "));
        } catch (const Error&) {
            // Without them the slip says what matters: the copy and its date.
        }
    }
}

bool print(QWidget* owner, const Receipt& receipt) {
    // Read once, so that the page size and the painting go by the same kind of paper.
    const QString paper = deskSettings::receiptPaper();
    return deskPrint::print(owner, QStringLiteral("Comprovante"), receipt.paper(paper),
                            [&](QPrinter& printer) { receipt.paint(printer, paper); });
}

void offerLoanReceipt(QWidget* owner, TDMEmprestimo& module) {
    Receipt receipt = ofLoan(module);
    // With no copy still out there is nothing to list, so the question is not asked.
    if (receipt.entries.isEmpty()) {
        return;
    }
    if (ui::messageBox(QStringLiteral("Imprimir comprovante ?"), QStringLiteral("Confirmação !"),
                       ui::MessageIcon::Information,
                       ui::MessageButtons::YesNo) != ui::MessageAnswer::Yes) {
        return;
    }
    // Done after the Yes, so that a refusal costs no requests for labels.
    addCatalogue(receipt, module);
    print(owner, receipt);
}

} // namespace folio::client::receipts
