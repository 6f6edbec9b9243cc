/*
 * Lays out copy labels on sheets, one after another from a chosen first position. The constructor
 * checks the labels and the position, so pages and paint can count on at least one label and a
 * position that exists. The caller runs prepare before paint, which walks the labels, starts new
 * sheets and leaves the drawing of a single label to paintLabel. Measures are in millimetres until
 * PrintedPage turns them into the device's own.
 */
#include "client/CopyLabels.h"

#include "client/Code128.h"
#include "client/ExemplarScan.h"
#include "client/PrintedPage.h"
#include "client/ScanCode.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace folio::client {

QString CopyLabels::positionRefused(const LabelFormat& format, int first) {
    if (first >= 1 && first <= format.perPage()) {
        return {};
    }
    return QStringLiteral("A posição inicial %1 não existe na folha %2: escolha de 1 a %3 !")
        .arg(first)
        .arg(format.caption)
        .arg(format.perPage());
}

// The checks read the members, since the parameters have been moved from by then.
CopyLabels::CopyLabels(LabelFormat format, int first, QList<CopyLabel> labels, QString library)
    : format_(std::move(format)), first_(first), labels_(std::move(labels)),
      library_(std::move(library)) {
    if (labels_.isEmpty()) {
        throw Error(QStringLiteral("Nenhum exemplar para as etiquetas !"));
    }
    if (labels_.size() > schema::LabelsMost) {
        throw Error(QStringLiteral("São %1 etiquetas; imprima no máximo %2 de uma vez !")
                        .arg(labels_.size())
                        .arg(schema::LabelsMost));
    }
    const QString refused = positionRefused(format_, first_);
    if (!refused.isEmpty()) {
        throw Error(refused);
    }
}

// Counts the skipped positions as used and rounds up. With 30 labels a sheet, first 29 and 4
// labels, used is 32 and (32 + 29) / 30 gives 2 sheets. The constructor's position check also
// rules out a perPage of 0.
int CopyLabels::pages() const {
    const int used = first_ - 1 + int(labels_.size());
    return (used + format_.perPage() - 1) / format_.perPage();
}

void CopyLabels::prepare(QPagedPaintDevice& device) const {
    PrintedPage::prepare(device, format_.pageSize());
}

namespace {

// One label in box (mm): name, title, bars, key, from the top down, in
// bands proportional to the label's height.
void paintLabel(const PrintedPage& page, const QRectF& box, const CopyLabel& label,
                const QString& library) {
    // Heights are shares of h: the text bands, gap and key line are fixed, and the bars get the
    // rest, 43 % of h, or 30.4 % with an author line. On a label of 30 mm with that line the bars
    // are 9.12 mm high.
    const double h = box.height();
    const double padX = std::max(2.0, box.width() * 0.04);
    const double padY = h * 0.05;
    const double width = box.width() - 2 * padX;
    const double band = h * 0.14;
    // A point is 25.4 / 72 mm; the text takes about 70 % of its band.
    const double points = band * 0.7 * 72 / 25.4;
    double top = box.top() + padY;
    // Room for the author's own line where the label is 29 mm or more;
    // on smaller ones the author shares the library's line, at its right.
    const bool authorLine = !label.author.isEmpty() && h >= 28.9;
    // The library's name then gets 45 % of the width and the author 53 %, with a gap of 2 %
    // between them.
    const bool authorBeside = !label.author.isEmpty() && !authorLine;
    const QRectF libraryBox(box.left() + padX, top, authorBeside ? width * 0.45 : width, band);
    page.text(libraryBox, Qt::AlignLeft | Qt::AlignVCenter, library,
              PrintedPage::font(points * 0.9, true));
    if (authorBeside) {
        page.text(QRectF(box.left() + padX + width * 0.47, top, width * 0.53, band),
                  Qt::AlignRight | Qt::AlignVCenter, label.author, PrintedPage::font(points * 0.8));
    }
    top += band;
    page.text(QRectF(box.left() + padX, top, width, band), Qt::AlignLeft | Qt::AlignVCenter,
              label.title, PrintedPage::font(points * 0.9));
    top += band;
    if (authorLine) {
        page.text(QRectF(box.left() + padX, top, width, band * 0.9),
                  Qt::AlignLeft | Qt::AlignVCenter, label.author, PrintedPage::font(points * 0.8));
        top += band * 0.9;
    }
    top += h * 0.02;
    const double keyBand = h * 0.17;
    // Measured up from the bottom edge, so the key line stays in place whether or not the author
    // took a line.
    const double bars = box.bottom() - padY - keyBand - top;
    // Throws when the key's text cannot be encoded, which ends the whole print run at this label.
    const Code128 code(copyBarcode(label.key));
    code.paint(page.painter(), page.device(QRectF(box.left() + padX, top, width, bars)));
    const QRectF keyBox(box.left() + padX, box.bottom() - padY - keyBand, width, keyBand);
    page.text(keyBox, Qt::AlignHCenter | Qt::AlignVCenter, keyShown(label.key),
              PrintedPage::font(keyBand * 0.75 * 72 / 25.4, true));
    // The key is centred on the full width and the call number starts at 64 % of it, so the two
    // stay apart while the key is no wider than 28 % of the line.
    if (!label.callNumber.isEmpty()) {
        // The call number in the right third, clear of the key in the middle.
        const QRectF right(keyBox.left() + keyBox.width() * 0.64, keyBox.top(),
                           keyBox.width() * 0.36, keyBox.height());
        page.text(right, Qt::AlignRight | Qt::AlignVCenter, label.callNumber,
                  PrintedPage::font(points * 0.85, true));
    }
}

} // namespace

void CopyLabels::paint(QPagedPaintDevice& device, bool outlines) const {
    QPainter painter;
    if (!painter.begin(&device)) {
        throw Error(QStringLiteral("Não foi possível começar a impressão das etiquetas !"));
    }
    const PrintedPage page(painter, device);
    int position = first_;
    for (const CopyLabel& label : labels_) {
        // A new sheet starts only when a label needs it, so a last sheet filled exactly is not
        // followed by a blank one. With 30 a sheet and first 29, positions run 29, 30, then 1 on
        // the next sheet.
        if (position > format_.perPage()) {
            device.newPage();
            position = 1;
        }
        const QRectF box = format_.box(position);
        paintLabel(page, box, label, library_);
        if (outlines) {
            page.outline(box);
        }
        ++position;
    }
    painter.end();
}

} // namespace folio::client
