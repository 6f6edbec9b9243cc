/*
 * Lays out one borrower's card in millimetres and paints it on a paged device. The caller gives
 * the device the page size from paper() first, then calls paint(), which opens a painter, places
 * the texts and the barcode through a PrintedPage, and closes the painter.
 */
#include "client/BorrowerCard.h"

#include "client/Code128.h"
#include "client/ExemplarScan.h"
#include "client/PrintedPage.h"
#include "client/ScanCode.h"
#include "platform/variant/Error.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace folio::client {

QPageSize BorrowerCard::paper() {
    // ExactMatch keeps the size as given; a fuzzy match could put a standard paper size close to
    // it in its place.
    return QPageSize(QSizeF(Width, Height), QPageSize::Millimeter,
                     QStringLiteral("Cartão 85,6 × 54 mm"), QPageSize::ExactMatch);
}

void BorrowerCard::paint(QPagedPaintDevice& device, bool outline) const {
    QPainter painter;
    if (!painter.begin(&device)) {
        throw Error(QStringLiteral("Não foi possível começar a impressão do cartão !"));
    }
    const PrintedPage page(painter, device);
    const double pad = 4;
    const double width = Width - 2 * pad;
    page.text(QRectF(pad, 3, width, 7), Qt::AlignHCenter | Qt::AlignVCenter, library,
              PrintedPage::font(11, true));
    page.text(QRectF(pad, 10, width, 4), Qt::AlignHCenter | Qt::AlignVCenter,
              QStringLiteral("Cartão do leitor"), PrintedPage::font(7));
    page.text(QRectF(pad, 16, width, 6), Qt::AlignLeft | Qt::AlignVCenter, name,
              PrintedPage::font(10, true));
    page.text(QRectF(pad, 22, width, 5), Qt::AlignLeft | Qt::AlignVCenter,
              QStringLiteral("Código : %1").arg(keyShown(person)), PrintedPage::font(8));
    const Code128 code(cardBarcode(person));
    // With pad at 4 the bars run from 10 to 75.6 mm of the 85.6, which leaves 10 mm blank on
    // either side for the scanner to find their ends.
    code.paint(painter, page.device(QRectF(pad + 6, 29, width - 12, 15)));
    page.text(QRectF(pad, 45, width, 5), Qt::AlignHCenter | Qt::AlignVCenter, keyShown(person),
              PrintedPage::font(9, true));
    if (outline) {
        page.outline(QRectF(0, 0, Width, Height));
    }
    painter.end();
}

} // namespace folio::client
