/*
 * Adds a scanned copy to the open loan, or answers why not. lendScannedCopy makes the local checks
 * first: a loan is open, the code is a copy's, and the loan has no line of it yet. Only then does
 * it ask the server whether the copy exists and is out. cdsExemplar serves just that lookup and is
 * closed again before a line is written.
 */
#include "client/ExemplarScan.h"

#include "client/ScanCode.h"
#include "client/untDMEmprestimo.h"
#include "schema/Contract.h"
#include "schema/KeyFormat.h"

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;

QString keyShown(qint32 key) {
    return schema::keyText(key);
}

namespace {

// Whether the loan already has a line of the copy: counted through the
// lines' filter, which leaves the current line on the first one.
bool alreadyLent(ClientDataSet& lines, qint32 copy) {
    if (lines.filtered()) {
        lines.setFiltered(false);
    }
    lines.setFilter(QStringLiteral("IDLIVRO_ITEM = %1").arg(copy));
    lines.setFiltered(true);
    const int count = lines.recordCount();
    lines.setFiltered(false);
    return count > 0;
}

} // namespace

QString lendScannedCopy(TDMEmprestimo& module, const QString& typed) {
    ClientDataSet& lines = module.cdsEmprestimo_Item;
    if (!lines.active()) {
        return QStringLiteral("Inclua ou abra um empréstimo antes de ler o exemplar !");
    }
    const ScanRead read = readScan(typed);
    if (read.kind == ScanRead::Kind::Card) {
        return cardInCopyBox();
    }
    if (read.kind != ScanRead::Kind::Copy) {
        return QStringLiteral("O código de exemplar \"%1\" não é válido !").arg(read.text);
    }
    const qint32 copy = read.key;
    if (alreadyLent(lines, copy)) {
        return QStringLiteral("O exemplar %1 já está neste empréstimo !").arg(keyShown(copy));
    }
    ClientDataSet& exemplar = module.cdsExemplar;
    exemplar.close();
    // open is given no key: the copy goes to the server in this request, so it comes first. Its
    // answer is the title, blank for an unknown copy.
    const Variant title = exemplar.dataRequest(schema::makeKeyRequest(copy));
    if (title.isBlank()) {
        return QStringLiteral("O exemplar %1 não existe !").arg(keyShown(copy));
    }
    exemplar.open();
    // A row here means the copy is out; the borrower is read before close drops the row.
    if (!exemplar.isEmpty()) {
        const QString borrower = exemplar.fieldByName(QStringLiteral("PESSOA")).asString();
        exemplar.close();
        return QStringLiteral("O exemplar %1 (%2) está emprestado a %3 !")
            .arg(keyShown(copy), title.toString(), borrower);
    }
    exemplar.close();
    // A line already being inserted is filled in, rather than a second one begun.
    if (lines.state() != DataSetState::Insert) {
        lines.insert();
    }
    module.cdsEmprestimo_ItemIDLIVRO_ITEM->setAsInteger(copy);
    module.cdsEmprestimo_ItemLIVRO->setAsString(title.toString());
    lines.post();
    return {};
}

} // namespace folio::client
