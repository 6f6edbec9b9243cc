/*
 * Turns the text of a key or key range into a label request, and a request into the list of labels
 * to draw. readRange works on the text alone; fetch asks the server through the module's data set,
 * copies the rows out and closes the set before it judges their number, so an error leaves no set
 * open behind it.
 */
#include "client/LabelSource.h"

#include "client/ExemplarScan.h"
#include "client/untDMEmprestimo.h"
#include "platform/variant/Error.h"

#include <QRegularExpression>

namespace folio::client::labelSource {

std::optional<schema::LabelRequest> readRange(const QString& text) {
    static const QRegularExpression range(
        QStringLiteral("^\\s*(\\d{1,10})\\s*(?:-\\s*(\\d{1,10}))?\\s*$"));
    const QRegularExpressionMatch match = range.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool firstFits = false;
    // Starts true because a single key has no second number to convert.
    bool lastFits = true;
    schema::LabelRequest request;
    request.first = match.captured(1).toInt(&firstFits);
    request.last = match.captured(2).isEmpty() ? request.first : match.captured(2).toInt(&lastFits);
    // Ten digits can pass the pattern and still overflow an int: 9999999999 is refused here.
    // "120-180" gives 120 to 180, "120" gives 120 to 120, and "180-120" or "0" gives nothing.
    if (!firstFits || !lastFits || request.first <= 0 || request.last < request.first) {
        return std::nullopt;
    }
    return request;
}

QList<CopyLabel> fetch(TDMEmprestimo& module, const schema::LabelRequest& request) {
    clientdataset::ClientDataSet& copies = module.cdsEtiquetas;
    copies.close();
    copies.dataRequest(schema::makeLabelRequest(request));
    copies.open();
    QList<CopyLabel> labels;
    for (copies.first(); !copies.eof(); copies.next()) {
        labels.append({copies.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger(),
                       copies.fieldByName(QStringLiteral("LIVRO")).asString(),
                       copies.fieldByName(QStringLiteral("AUTOR")).asString(),
                       copies.fieldByName(QStringLiteral("CLASSIFICACAO")).asString()});
    }
    copies.close();
    if (labels.size() > schema::LabelsMost) {
        throw Error(QStringLiteral("São mais de %1 exemplares; imprima no máximo %1 etiquetas "
                                   "de uma vez !")
                        .arg(schema::LabelsMost));
    }
    if (labels.isEmpty()) {
        if (request.first == request.last) {
            throw Error(QStringLiteral("O exemplar %1 não existe !").arg(keyShown(request.first)));
        }
        QString what = QStringLiteral("Nenhum exemplar");
        // The range is named only when it is narrower than the request's default, so a search by
        // date alone does not mention keys.
        if (request.first > 1 || request.last < schema::LabelRequest().last) {
            what += QStringLiteral(" com código de %1 a %2")
                        .arg(keyShown(request.first), keyShown(request.last));
        }
        if (request.since.isValid()) {
            what += QStringLiteral(" adicionado desde %1")
                        .arg(QLocale().toString(request.since, QLocale::ShortFormat));
        }
        throw Error(what + QStringLiteral(" !"));
    }
    return labels;
}

} // namespace folio::client::labelSource
